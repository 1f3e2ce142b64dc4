#include "platform/fx/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"

namespace sky {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kChunk = 512;
// About 60 ms queued ahead: enough to ride out a slow frame, little enough to feel immediate.
constexpr std::uint32_t kQueueTarget = Audio::kSampleRate * 60 / 1000 * sizeof(float);

void Normalize(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::abs(v));
  if (m > 0)
    for (float& v : s) v *= peak / m;
}

// A short bubble: a sine falling from 900 to 300 Hz under a fast attack and decay.
SoundClip SynthPop() {
  SoundClip c{"pop", {}};
  const int n = Audio::kSampleRate * 90 / 1000;
  c.samples.resize(n);
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / Audio::kSampleRate;
    const float f = 300 + 600 * std::exp(-t / 0.02f);
    phase += 2 * kPi * f / Audio::kSampleRate;
    c.samples[i] = std::sin(phase) * (1 - std::exp(-t / 0.002f)) * std::exp(-t / 0.025f);
  }
  Normalize(c.samples, 0.8f);
  return c;
}

// A bell: three inharmonic partials, the higher ones dying sooner.
SoundClip SynthDing() {
  SoundClip c{"ding", {}};
  const int n = Audio::kSampleRate * 700 / 1000;
  c.samples.resize(n);
  const float f = 1320;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / Audio::kSampleRate;
    const float attack = 1 - std::exp(-t / 0.003f);
    c.samples[i] = attack * (std::sin(2 * kPi * f * t) * std::exp(-t / 0.25f) +
                             0.3f * std::sin(2 * kPi * f * 2.76f * t) * std::exp(-t / 0.08f) +
                             0.1f * std::sin(2 * kPi * f * 5.4f * t) * std::exp(-t / 0.04f));
  }
  Normalize(c.samples, 0.7f);
  return c;
}

// Air rushing past: noise through a low-pass whose cutoff sweeps up and back, swelling and fading.
SoundClip SynthWhoosh() {
  SoundClip c{"whoosh", {}};
  const int n = Audio::kSampleRate * 450 / 1000;
  c.samples.resize(n);
  std::uint32_t noise = 22222;
  float low = 0;
  for (int i = 0; i < n; ++i) {
    const float u = static_cast<float>(i) / n;
    noise = noise * 1664525u + 1013904223u;
    const float white = static_cast<float>(noise >> 8) / static_cast<float>(1u << 24) * 2 - 1;
    const float cutoff = 300 + 2700 * std::sin(kPi * u);
    const float a = 1 - std::exp(-2 * kPi * cutoff / Audio::kSampleRate);
    low += a * (white - low);
    const float env = std::sin(kPi * u);
    c.samples[i] = low * env * env;
  }
  Normalize(c.samples, 0.6f);
  return c;
}

}  // namespace

float SoundClip::Duration() const { return static_cast<float>(samples.size()) / Audio::kSampleRate; }

Audio::Audio(Engine& engine) : _engine(engine) {
  _clips.push_back(SynthPop());
  _clips.push_back(SynthDing());
  _clips.push_back(SynthWhoosh());
  _mixBuffer.resize(kChunk);
  if (!engine.headless) OpenDevice();
  engine.AddHook(FrameStage::EndOfFrame, [this] { Pump(); });
}

Audio::~Audio() {
  if (_device) SDL_CloseAudioDevice(_device);
  if (_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Info(std::string("audio: no sound (") + SDL_GetError() + "); playing silently");
    return;
  }
  _subsystem = true;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kChunk;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (_device == 0) {
    Log::Info(std::string("audio: no sound device (") + SDL_GetError() + "); playing silently");
    return;
  }
  SDL_PauseAudioDevice(_device, 0);
}

const SoundClip* Audio::Clip(std::string_view name) const {
  for (const auto& c : _clips)
    if (c.name == name) return &c;
  return nullptr;
}

bool Audio::IsKnownClip(std::string_view name) { return name == "pop" || name == "ding" || name == "whoosh"; }

bool Audio::PlaySound(std::string_view clip, float volume) {
  const SoundClip* c = Clip(clip);
  if (!c) {
    Log::Warning("audio: unknown sound \"" + std::string(clip) + "\" (known: pop, ding, whoosh)");
    return false;
  }
  if (_muted) return false;
  if (_engine.trace.Enabled()) _engine.trace.Emit("sound", {{"clip", clip}});
  // Without a device nothing would ever drain the voice, so none is kept.
  if (_device) _voices.push_back({c, 0, std::clamp(volume, 0.0f, 1.0f)});
  return true;
}

void Audio::SetMuted(bool muted) {
  _muted = muted;
  if (muted) _voices.clear();
}

void Audio::Mix(float* out, int frames) {
  std::fill(out, out + frames, 0.0f);
  for (Voice& v : _voices) {
    const std::size_t left = v.clip->samples.size() - v.at;
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(frames));
    const float* src = v.clip->samples.data() + v.at;
    for (std::size_t i = 0; i < n; ++i) out[i] += src[i] * v.volume;
    v.at += n;
  }
  std::erase_if(_voices, [](const Voice& v) { return v.at >= v.clip->samples.size(); });
  for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Audio::Pump() {
  if (!_device) return;
  // Keep a small queue ahead of the device; mixing on the main thread needs no locks.
  for (int guard = 0; guard < 64 && SDL_GetQueuedAudioSize(_device) < kQueueTarget; ++guard) {
    if (_voices.empty()) break;  // silence: the device plays nothing when its queue runs dry
    Mix(_mixBuffer.data(), kChunk);
    if (SDL_QueueAudio(_device, _mixBuffer.data(), kChunk * sizeof(float)) != 0) break;
  }
}

}  // namespace sky

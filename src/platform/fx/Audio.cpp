/*
 * Synthesises the built-in clips and mixes playing voices into blocks of mono samples. PlaySound
 * adds a voice that points at a clip, and at the end of each frame Pump calls Mix for as many
 * blocks as the device queue has room for. Voices hold plain pointers into _clips, so that vector
 * must not grow or be reordered while any voice is alive; it is filled in the constructor, before
 * anything can play.
 */
#include "platform/fx/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"

namespace sky {
namespace {

constexpr float kPi = 3.14159265358979f;

// Scales the loudest sample to `peak`, whatever the envelopes left. An all-zero or empty clip
// stays as it is, which avoids a division by zero.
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
    // The phase is summed step by step because the frequency changes: sin(2 * pi * f * t) with a
    // moving f would also shift the phase already passed and bend the pitch.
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
    // Unsigned arithmetic wraps at 32 bits, and the fixed start value gives the same noise on
    // every run.
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly; dividing by 2^24 gives 0 up to just under 1, then
    // stretched to -1..1.
    const float white = static_cast<float>(noise >> 8) / static_cast<float>(1u << 24) * 2 - 1;
    const float cutoff = 300 + 2700 * std::sin(kPi * u);
    // The share of the gap to the input that a one-pole low-pass closes per sample; a higher
    // cutoff follows the noise more closely.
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
  // Comes after the built-in clips, so that a file of the same name finds one to replace.
  LoadSounds();
  _mixBuffer.resize(kMixChunk);
  if (!engine.headless) OpenDevice();
  engine.AddHook(FrameStage::EndOfFrame, [this] { Pump(); });
}

const SoundClip* Audio::Clip(std::string_view name) const {
  for (const auto& c : _clips)
    if (c.name == name) return &c;
  return nullptr;
}

std::string Audio::ClipNames() const {
  std::string names;
  for (const auto& c : _clips) names += (names.empty() ? "" : ", ") + c.name;
  return names;
}

bool Audio::PlaySound(std::string_view clip, float volume, float pitch) {
  const SoundClip* c = Clip(clip);
  if (!c) {
    Log::Warning("audio: unknown sound \"" + std::string(clip) + "\" (known: " + ClipNames() + ")");
    return false;
  }
  // Checked after the name, so a misspelt clip is reported even while muted. A muted request
  // returns false and leaves no trace event.
  if (_muted) return false;
  if (_engine.trace.Enabled()) _engine.trace.Emit("sound", {{"clip", clip}});
  // Without a device nothing would ever drain the voice, so none is kept.
  if (_device) _voices.push_back({c, 0, std::clamp(volume, 0.0f, 1.0f), std::clamp(pitch, 0.25f, 4.0f)});
  return true;
}

void Audio::SetMuted(bool muted) {
  _muted = muted;
  // Dropping the voices means that unmuting does not resume sounds cut off midway.
  if (muted) _voices.clear();
}

float Audio::Limit(float x) {
  const float a = std::abs(x);
  if (a <= KNEE) return x;
  // Above the knee the excess is squeezed into what is left below the limit, smoothly.
  const float room = LIMIT - KNEE;
  // The slope is 1 at the knee, so the curve joins without a corner. A sum of 1.0 becomes 0.8 +
  // 0.18 * tanh(0.2 / 0.18), about 0.945.
  const float y = KNEE + room * std::tanh((a - KNEE) / room);
  return x < 0 ? -y : y;
}

void Audio::Mix(float* out, int frames) {
  std::fill(out, out + frames, 0.0f);
  for (Voice& v : _voices) {
    const std::vector<float>& src = v.clip->samples;
    // Signed and floating on purpose: an empty clip gives -1, so the loop below never reads it and
    // the voice is erased afterwards.
    const double last = static_cast<double>(src.size()) - 1;
    for (int i = 0; i < frames && v.at <= last; ++i, v.at += v.pitch) {
      const auto k = static_cast<std::size_t>(v.at);
      const float f = static_cast<float>(v.at - static_cast<double>(k));
      // Blends the two neighbouring samples: at 2.5 it is halfway between src[2] and src[3]. The
      // last sample has no successor and is used alone.
      const float s = k + 1 < src.size() ? src[k] + (src[k + 1] - src[k]) * f : src[k];
      out[i] += s * v.volume;
    }
  }
  std::erase_if(_voices, [](const Voice& v) { return v.at > static_cast<double>(v.clip->samples.size()) - 1; });
  // Limiting comes after all voices are summed, since several quiet ones can exceed the knee
  // together.
  for (int i = 0; i < frames; ++i) out[i] = Limit(out[i]);
}

}  // namespace sky

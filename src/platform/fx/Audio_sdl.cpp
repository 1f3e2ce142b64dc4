// Sound through an SDL audio device: WAV files read by SDL, the mix queued from the main
// thread, a little ahead.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
#include "platform/fx/Audio.h"

namespace sky {
namespace {

// About 60 ms queued ahead: enough to ride out a slow frame, little enough to feel immediate.
constexpr std::uint32_t kQueueTarget = Audio::kSampleRate * 60 / 1000 * sizeof(float);

}  // namespace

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
  want.samples = kMixChunk;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware wants.
  _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (_device == 0) {
    Log::Info(std::string("audio: no sound device (") + SDL_GetError() + "); playing silently");
    return;
  }
  SDL_PauseAudioDevice(_device, 0);
}

void Audio::LoadSounds() {
  if (_engine.dataDir.empty()) return;
  for (const std::string& file : ListDataFiles(_engine.dataDir, "sounds", ".wav")) {
    const std::string path = _engine.dataDir + "/" + file;
    std::string name = file.substr(file.rfind('/') + 1);
    name.resize(name.size() - 4);
    SDL_AudioSpec wav{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &wav, &data, &length)) {
      Log::Error(path + ": cannot read the sound (" + SDL_GetError() + ")");
      continue;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, 1, kSampleRate) < 0) {
      Log::Error(path + ": cannot convert the sound (" + SDL_GetError() + ")");
      SDL_FreeWAV(data);
      continue;
    }
    std::vector<Uint8> buffer(static_cast<std::size_t>(length) * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
    std::copy(data, data + length, buffer.begin());
    SDL_FreeWAV(data);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
      Log::Error(path + ": cannot convert the sound (" + SDL_GetError() + ")");
      continue;
    }
    const std::size_t bytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : length;
    SoundClip clip{name, std::vector<float>(bytes / sizeof(float))};
    std::memcpy(clip.samples.data(), buffer.data(), clip.samples.size() * sizeof(float));
    auto same = std::find_if(_clips.begin(), _clips.end(), [&](const SoundClip& c) { return c.name == name; });
    if (same != _clips.end())
      *same = std::move(clip);
    else
      _clips.push_back(std::move(clip));
  }
}

void Audio::Pump() {
  if (!_device) return;
  // In the background the device keeps what it was given, unplayed, and the voices wait.
  if (_engine.InBackground() != _paused) {
    _paused = _engine.InBackground();
    SDL_PauseAudioDevice(_device, _paused ? 1 : 0);
  }
  if (_paused) return;
  // Keep a small queue ahead of the device; mixing on the main thread needs no locks.
  for (int guard = 0; guard < 64 && SDL_GetQueuedAudioSize(_device) < kQueueTarget; ++guard) {
    if (_voices.empty()) break;  // silence: the device plays nothing when its queue runs dry
    Mix(_mixBuffer.data(), kMixChunk);
    if (SDL_QueueAudio(_device, _mixBuffer.data(), kMixChunk * sizeof(float)) != 0) break;
  }
}

}  // namespace sky

// Sound in the browser: the same mix, handed to Web Audio in short buffers scheduled back to
// back. Browsers start audio only after a tap, so the context is resumed on the first touch.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
#include "platform/fx/Audio.h"

namespace sky {
namespace {

// clang-format off
EM_JS(int, SkyAudioOpen, (int rate), {
  const AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return 0;
  const ctx = new AC({sampleRate: rate});
  const resume = function() { if (ctx.state !== 'running' && ctx.state !== 'closed') ctx.resume(); };
  Module.skyAudio = {ctx: ctx, next: 0, resume: resume};
  ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function(t) {
    window.addEventListener(t, resume, {capture: true, passive: true});
  });
  return 1;
});

// A page may open the sound again later (the stage editor plays one level at a time): the closed
// context's listeners go with it.
EM_JS(void, SkyAudioClose, (), {
  const a = Module.skyAudio;
  if (a) {
    ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function(t) {
      window.removeEventListener(t, a.resume, {capture: true});
    });
    a.ctx.close();
  }
  Module.skyAudio = null;
});

// Whether less than `ahead` seconds are scheduled past what is playing.
EM_JS(int, SkyAudioHasRoom, (double ahead), {
  const a = Module.skyAudio;
  if (!a || a.ctx.state !== 'running') return 0;
  if (a.next < a.ctx.currentTime) a.next = a.ctx.currentTime;
  return a.next - a.ctx.currentTime < ahead ? 1 : 0;
});

EM_JS(void, SkyAudioQueue, (const float* samples, int count), {
  const a = Module.skyAudio;
  const buffer = a.ctx.createBuffer(1, count, a.ctx.sampleRate);
  // A copy: the wasm memory is shared between threads, which Web Audio does not take.
  buffer.copyToChannel(new Float32Array(HEAPF32.subarray(samples >> 2, (samples >> 2) + count)), 0);
  const source = a.ctx.createBufferSource();
  source.buffer = buffer;
  source.connect(a.ctx.destination);
  source.start(a.next);
  a.next += buffer.duration;
});
// clang-format on

// Seconds of sound scheduled ahead of what is playing.
constexpr double kAhead = 0.06;

std::uint32_t Le32(const char* p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}
std::uint16_t Le16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

// The game's own sound files: 16-bit PCM, mono, at the mixing rate (scripts/make-sounds.py).
bool ReadWav(const std::string& bytes, std::vector<float>& out, std::string& why) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    why = "not a WAV file";
    return false;
  }
  bool format = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = Le32(bytes.data() + at + 4);
    const std::size_t body = at + 8;
    if (size > bytes.size() - body) break;
    if (id == "fmt " && size >= 16) {
      const char* f = bytes.data() + body;
      if (Le16(f) != 1 || Le16(f + 2) != 1 || Le32(f + 4) != static_cast<std::uint32_t>(Audio::kSampleRate) ||
          Le16(f + 14) != 16) {
        why = "expected 16-bit PCM, mono, " + std::to_string(Audio::kSampleRate) + " Hz";
        return false;
      }
      format = true;
    } else if (id == "data" && format) {
      out.resize(size / 2);
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(static_cast<std::int16_t>(Le16(bytes.data() + body + 2 * i))) / 32768.0f;
      return true;
    }
    at = body + size + (size & 1);
  }
  why = "no sound data";
  return false;
}

}  // namespace

Audio::~Audio() {
  if (_device) SkyAudioClose();
}

void Audio::LoadSounds() {
  if (_engine.dataDir.empty()) return;
  for (const std::string& file : ListDataFiles(_engine.dataDir, "sounds", ".wav")) {
    std::string bytes, why;
    std::string name = file.substr(file.rfind('/') + 1);
    name.resize(name.size() - 4);
    SoundClip clip{name, {}};
    DataError error;
    if (!ReadDataFile(_engine.dataDir, file, bytes, error)) {
      Log::Error(error.Format());
      continue;
    }
    if (!ReadWav(bytes, clip.samples, why)) {
      Log::Error(file + ": cannot read the sound (" + why + ")");
      continue;
    }
    auto same = std::find_if(_clips.begin(), _clips.end(), [&](const SoundClip& c) { return c.name == name; });
    if (same != _clips.end())
      *same = std::move(clip);
    else
      _clips.push_back(std::move(clip));
  }
}

void Audio::OpenDevice() { _device = SkyAudioOpen(kSampleRate) ? 1 : 0; }

void Audio::Pump() {
  // In the background the voices wait; what was queued (a few milliseconds) plays out.
  _paused = _engine.InBackground();
  if (!_device || _paused) return;
  for (int guard = 0; guard < 16 && !_voices.empty() && SkyAudioHasRoom(kAhead); ++guard) {
    Mix(_mixBuffer.data(), kMixChunk);
    SkyAudioQueue(_mixBuffer.data(), kMixChunk);
  }
}

}  // namespace sky

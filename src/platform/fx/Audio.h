#pragma once
// Sounds: a few clips synthesised at start-up plus the WAV files of the data dir's sounds/ folder
// (named by their file name without ".wav"; a file replaces a built-in clip of the same name),
// mixed on the main thread through a soft limiter and queued to an SDL audio device. With the
// headless driver, or when no device opens (no sound card), everything works and nothing is
// heard; the trace still records each sound played.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Engine.h"

namespace sky {

struct SoundClip {
  std::string name;
  /// Mono samples in -1..1 at Audio::kSampleRate.
  std::vector<float> samples;
  float Duration() const;
};

class Audio : public Service {
 public:
  static constexpr int kSampleRate = 48000;
  /// Samples mixed at a time for the device.
  static constexpr int kMixChunk = 512;

  /// The mix never leaves -LIMIT..LIMIT: above KNEE the sum is bent softly toward LIMIT.
  static constexpr float KNEE = 0.8f;
  static constexpr float LIMIT = 0.98f;

  /// Loads the data dir's sounds and opens the device unless the engine is headless.
  explicit Audio(Engine& engine);
  ~Audio() override;

  /// Starts a clip at `volume` (0..1) and `pitch` (playback rate, 0.25..4: 2 is an octave up).
  /// Unknown names are refused with a warning; while muted nothing starts.
  bool PlaySound(std::string_view clip, float volume = 1, float pitch = 1);
  /// A global mute: silences what is playing and whatever is asked for until unmuted.
  void SetMuted(bool muted);
  bool Muted() const { return _muted; }

  const SoundClip* Clip(std::string_view name) const;
  /// The names of every clip, built-in first.
  std::string ClipNames() const;
  /// The soft limiter the mix goes through.
  static float Limit(float x);
  /// A device is open and sounds are heard.
  bool DeviceOpen() const { return _device != 0; }
  /// Whether the sound stands still for the background (see Engine::InBackground).
  bool Paused() const { return _paused; }
  /// Clips still sounding.
  std::size_t ActiveVoices() const { return _voices.size(); }

  /// Mixes the next `frames` mono samples of every voice into `out` (overwritten) and advances
  /// them; finished voices are dropped. The device is fed from this.
  void Mix(float* out, int frames);

 private:
  struct Voice {
    const SoundClip* clip;
    double at;  // in source samples, fractional when pitched
    float volume;
    float pitch;
  };
  void LoadSounds();
  void OpenDevice();
  void Pump();

  Engine& _engine;
  std::vector<SoundClip> _clips;
  std::vector<Voice> _voices;
  std::vector<float> _mixBuffer;
  std::uint32_t _device = 0;
  bool _subsystem = false;
  bool _muted = false;
  /// The game is in the background: nothing is mixed and the device stands paused.
  bool _paused = false;
};

}  // namespace sky

#pragma once
// Frame time, game time and time scale. Frame time is the real frame time (clamped to 1/3 s)
// times the time scale; game time is the sum of frame times, so a scale of 0 freezes it.
#include <cstdint>

namespace sky {

class Time {
 public:
  static constexpr float kMaxRealDelta = 1.0f / 3.0f;
  static constexpr float kFixedStep = 1.0f / 60.0f;

  /// Starts a frame that took `realDelta` seconds of wall time. A paused frame (the game in the
  /// background) counts, and real time goes on, but it has no frame time and game time stands.
  void BeginFrame(float realDelta, bool paused = false);

  float DeltaTime() const { return _delta; }
  float UnscaledDeltaTime() const { return _unscaledDelta; }
  double GameTime() const { return _gameTime; }
  double RealTime() const { return _realTime; }
  float TimeScale() const { return _timeScale; }
  void SetTimeScale(float scale) { _timeScale = scale < 0 ? 0 : scale; }
  std::int64_t FrameCount() const { return _frame; }

 private:
  float _delta = 0;
  float _unscaledDelta = 0;
  double _gameTime = 0;
  double _realTime = 0;
  float _timeScale = 1;
  std::int64_t _frame = 0;
};

}  // namespace sky

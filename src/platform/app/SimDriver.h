#pragma once
// The headless driver: fixed frame time, a virtual 1080x1920 screen, scripted input.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/app/InputScript.h"
#include "platform/scene/Engine.h"

namespace sky {

struct SimOptions {
  std::int64_t frames = 0;  // 0: no frame limit
  double seconds = 0;       // 0: no game-time limit
  float dt = 1.0f / 60.0f;
  std::optional<InputScript> script;
  /// Polled after every frame; true stops the run (levels reached, a fatal error).
  std::function<bool()> stop;
  /// Runs before each frame, after the script's events are queued (autoplay bots).
  std::function<void(Engine&)> beforeFrame;
};

class SimDriver {
 public:
  explicit SimDriver(Engine& engine) : _engine(engine) { _engine.headless = true; }
  /// Runs until a limit is reached; returns the number of frames run. With no limit at all it
  /// runs one frame, so a bare `sim` can never hang.
  std::int64_t Run(const SimOptions& options);

 private:
  Engine& _engine;
};

}  // namespace sky

#pragma once
// The headless driver: fixed frame time, a virtual 1080x1920 screen, scripted input. It draws
// nothing unless screenshots are asked for; then it opens an offscreen GL context (no display
// needed) and draws only the frames it captures.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/InputScript.h"
#include "platform/scene/Engine.h"

namespace sky {

/// A PNG of the screen as drawn at the end of frame `frame` (1 is the first frame).
struct ScreenshotRequest {
  std::int64_t frame = 0;
  std::string path;
};
/// Parses "FRAME:FILE"; false with a one-line reason in `error`.
bool ParseScreenshotRequest(std::string_view text, ScreenshotRequest& out, std::string& error);

struct SimOptions {
  std::int64_t frames = 0;  // 0: no frame limit
  double seconds = 0;       // 0: no game-time limit
  float dt = 1.0f / 60.0f;
  std::optional<InputScript> script;
  /// Polled after every frame; true stops the run (levels reached, a fatal error).
  std::function<bool()> stop;
  /// Runs before each frame, after the script's events are queued (autoplay bots).
  std::function<void(Engine&)> beforeFrame;
  std::vector<ScreenshotRequest> screenshots;
};

class SimDriver {
 public:
  explicit SimDriver(Engine& engine) : _engine(engine) {
    _engine.headless = true;
    _engine.calls.SetMode(CallMode::Sim);
  }
  /// Runs until a limit is reached; returns the number of frames run. With no limit at all it
  /// runs one frame, so a bare `sim` can never hang.
  std::int64_t Run(const SimOptions& options);
  /// "" after a run that did all it was asked; otherwise one line on what it could not do (a
  /// screenshot not written, no GL context).
  const std::string& Error() const { return _error; }

 private:
  Engine& _engine;
  std::string _error;
};

}  // namespace sky

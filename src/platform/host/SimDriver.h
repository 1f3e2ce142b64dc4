#pragma once
// The headless driver: fixed frame time, a virtual 1080x1920 screen, scripted input. It draws
// nothing unless screenshots are asked for; then it opens an offscreen GL context (no display
// needed) by the first frame it captures, and draws only the frames it captures.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/InputScript.h"
#include "platform/host/Window.h"
#include "platform/scene/Engine.h"

namespace sky {

/// A PNG of the screen as drawn at the end of frame `frame` (1 is the first frame).
struct ScreenshotRequest {
  std::int64_t frame = 0;
  std::string path;
};
/// Parses "FRAME:FILE"; false with a one-line reason in `error`.
bool ParseScreenshotRequest(std::string_view text, ScreenshotRequest& out, std::string& error);

/// The screen a sim run starts on: 1080x1920, or what the script's first frame says.
Vec2 SimScreenAtStart(const std::optional<InputScript>& script, std::int64_t firstFrame = 1);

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
  /// Display frames a second (0: none, one step per loop): steps then run through the same
  /// fixed-step clock as the play loop, `dt` each, and the render stage once per display frame.
  double displayHz = 0;
  /// With displayHz, each display frame lasts (1 + u * displayJitter) / displayHz with u uniform
  /// in [-1, 1] from `jitterSeed`.
  double displayJitter = 0;
  unsigned jitterSeed = 1;
  /// With displayHz, the lengths of the first display frames in seconds (a stall, in tests).
  std::vector<double> displayFrames;
  /// An offscreen window for the screenshots, opened ahead (before the boot) by the caller; taken
  /// if its size is the starting screen's, else one is opened by the first screenshot.
  PendingWindow* window = nullptr;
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
  /// Display frames of the last run with displayHz, and the real time its clock dropped.
  std::int64_t DisplayFrames() const { return _displayFrames; }
  double DroppedTime() const { return _dropped; }

 private:
  Engine& _engine;
  std::string _error;
  std::int64_t _displayFrames = 0;
  double _dropped = 0;
};

}  // namespace sky

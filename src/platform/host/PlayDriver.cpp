/*
 * Opens the window and renderer, then runs one display frame per Step. Within a Step, PollEvents
 * fills _pending with timed events, the clock says how many fixed game steps are due, each step
 * takes its share of the queue, and the frame is rendered once. Open must have succeeded before
 * Step, which uses both the window and the renderer.
 */
#include "platform/host/PlayDriver.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiSystem.h"

namespace sky {

PlayDriver::~PlayDriver() {
  _renderer.reset();  // its GL objects go while the context lives
  _window.reset();
}

bool PlayDriver::Open(const PlayOptions& options, std::string& error) {
  _options = options;
  WindowOptions w;
  w.width = options.width;
  w.height = options.height;
  w.vsync = options.vsync;
  Font::BakeDefaultAhead();
  _window = Window::Open(w, error);
  if (!_window) return false;
  _renderer = Renderer::Create(_engine, error);
  if (!_renderer) {
    // Dropped so that GetWindow() returns null after a failed Open; the engine settings below are
    // still untouched.
    _window.reset();
    return false;
  }
  _engine.headless = false;
  _engine.calls.SetMode(CallMode::Play);
  if (!options.offline) _reachability = std::make_unique<ReachabilityWatch>(_engine);
  _engine.Get<UiSystem>();
  UpdateGeometry();
  Log::Info("play: " + _window->Description());
  return true;
}

void PlayDriver::UpdateGeometry() {
  // Window units and drawable pixels can differ on high-density displays, so _input is given both
  // sizes.
  _engine.screenSize = _window->DrawableSize();
  _input.SetGeometry(_window->Size(), _engine.screenSize);
}

std::string PlayDriver::NextScreenshotPath() const {
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  return (std::filesystem::path(_options.screenshotDir) /
          ("skychain-" + std::string(stamp) + "-" + std::to_string(_engine.time.FrameCount()) + ".png"))
      .string();
}

bool PlayDriver::Step(float realDelta) {
  PollEvents(_clock.Now() + std::max(realDelta, 0.0f), realDelta);
  if (_input.TakeQuit()) return false;
  if (_reachability) _reachability->Tick(realDelta);
  // When this is 0 the loop below does not run, and the events stay in _pending for a later frame.
  const int owed = _clock.Advance(realDelta);
  const auto step = static_cast<float>(_clock.Step());
  for (int i = 0; i < owed; ++i) {
    // Each step takes the events up to its end; the last one also takes those after it, so no
    // event waits a display frame when a step is due.
    const bool last = i + 1 == owed;
    // With step ends at 1.00 and 1.02, an event at 1.01 waits for the second step, and one at 1.03
    // goes there too because that step is the last.
    while (!_pending.empty() && (last || _pending.front().time <= _clock.StepEnd(i))) {
      _input.Handle(_pending.front().event, _engine.input);
      _pending.pop_front();
    }
    _input.Tick(step, _engine.input);
    if (_options.beforeStep) _options.beforeStep(_engine);
    _engine.Step(step);
  }
  if (_input.TakeFullscreenToggle()) {
    _window->SetFullscreen(!_window->IsFullscreen());
    UpdateGeometry();
  }
  // A non-empty _toastFor marks a screenshot under way. This check comes before the new request
  // below, so a result is shown in a later Step than its request.
  if (!_toastFor.empty() && !_renderer->ScreenshotBusy()) {
    const std::string& error = _renderer->LastScreenshotError();
    _toast.Show(error.empty() ? "Screenshot saved: " + std::filesystem::path(_toastFor).filename().string()
                              : "Screenshot not saved: " + error,
                _clock.Now());
    _toastFor.clear();
  }
  _toast.Tick(_clock.Now());
  if (_input.TakeScreenshot()) {
    std::error_code ec;
    std::filesystem::create_directories(_options.screenshotDir, ec);
    _toastFor = NextScreenshotPath();
    _renderer->RequestScreenshot(_toastFor);
  }
  _engine.interpolation = _clock.Alpha();
  // A minimised or hidden window shows nothing: no frame is drawn for it.
  if (_window->IsMinimized()) return true;
  _engine.Render();
  _window->Swap();
  return true;
}

}  // namespace sky

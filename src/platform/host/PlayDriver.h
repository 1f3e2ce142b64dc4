#pragma once
// The play-mode driver: a portrait window, mouse, touch and keyboard input, background reports,
// F11 for fullscreen and F12 for a screenshot, until the window closes. The game runs in fixed
// steps of real time (FrameClock); the window draws once per display frame, interpolated
// between the last two steps.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/device/ReachabilityWatch.h"
#include "platform/host/AppInput.h"
#include "platform/host/FrameClock.h"
#include "platform/host/Window.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Toast.h"

namespace sky {

struct PlayOptions {
  int width = 540;
  int height = 960;
  /// Where F12 writes its PNG files.
  std::string screenshotDir = ".";
  /// Stops after this many frames (0: until the window closes); for tests.
  std::int64_t maxFrames = 0;
  bool vsync = true;
  /// Reports no reachability whatever the network does (--offline).
  bool offline = false;
  /// Runs right before each game step, with the step's input queued in engine.input
  /// (recording a replay).
  std::function<void(Engine&)> beforeStep;
};

class PlayDriver {
 public:
  explicit PlayDriver(Engine& engine) : _engine(engine) {}
  ~PlayDriver();

  /// Opens the window and the renderer; false with a one-line reason in `error`.
  bool Open(const PlayOptions& options, std::string& error);
  /// Runs frames until the window closes; returns the number of frames run. In the browser it
  /// returns 0 at once: the page then calls the frames for its lifetime.
  std::int64_t Run();
  /// One display frame that took `realDelta` seconds: window events, the game steps the clock
  /// owes (each gets the input events that happened up to its end), one interpolated render,
  /// then the swap. False once the window was asked to close.
  bool Step(float realDelta);
  const FrameClock& Clock() const { return _clock; }
#ifdef __EMSCRIPTEN__
  /// In the browser: ends the frames Run started and gives the page back its pointer, touch and
  /// key events (a page that plays a level inside another, the stage editor). Not from a frame.
  void Stop();
#endif

  Window* GetWindow() const { return _window.get(); }
  Renderer* GetRenderer() const { return _renderer.get(); }
  AppInput& Input() { return _input; }
  /// Where the next F12 screenshot goes.
  std::string NextScreenshotPath() const;

 private:
  void PollEvents(double frameEnd, float realDelta);
  void UpdateGeometry();

  Engine& _engine;
  PlayOptions _options;
  std::unique_ptr<Window> _window;
  std::unique_ptr<Renderer> _renderer;
  AppInput _input;
  FrameClock _clock;
  struct PendingEvent {
    double time;  // on the clock's time line
    AppEvent event;
  };
  std::deque<PendingEvent> _pending;
  /// Tells the player where F12's screenshot went, once it is written.
  Toast _toast{_engine};
  std::string _toastFor;  // the screenshot being written, "" when none
  /// None with --offline: the game then stays offline whatever the network does.
  std::unique_ptr<ReachabilityWatch> _reachability;
};

}  // namespace sky

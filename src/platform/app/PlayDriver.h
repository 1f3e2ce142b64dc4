#pragma once
// The play-mode driver: a portrait window, real frame times, mouse, touch and keyboard input,
// background reports, F11 for fullscreen and F12 for a screenshot, until the window closes.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/app/AppInput.h"
#include "platform/app/Window.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Engine.h"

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
};

class PlayDriver {
 public:
  explicit PlayDriver(Engine& engine) : _engine(engine) {}
  ~PlayDriver();

  /// Opens the window and the renderer; false with a one-line reason in `error`.
  bool Open(const PlayOptions& options, std::string& error);
  /// Runs frames until the window closes; returns the number of frames run.
  std::int64_t Run();
  /// One frame: window events, the engine frame (drawn at its render stage), then the swap.
  /// False once the window was asked to close.
  bool Step(float realDelta);

  Window* GetWindow() const { return _window.get(); }
  Renderer* GetRenderer() const { return _renderer.get(); }
  AppInput& Input() { return _input; }
  /// Where the next F12 screenshot goes.
  std::string NextScreenshotPath() const;

 private:
  void PollEvents();
  void UpdateGeometry();
  void CheckNetwork(float realDelta);

  Engine& _engine;
  PlayOptions _options;
  std::unique_ptr<Window> _window;
  std::unique_ptr<Renderer> _renderer;
  AppInput _input;
  float _sinceNetworkCheck = 1e9f;
};

}  // namespace sky

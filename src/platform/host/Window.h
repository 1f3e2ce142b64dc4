#pragma once
// A window with an OpenGL ES 3.0 context (desktop GL 3.3 core when ES is not offered; WebGL 2 in
// the browser), current on the calling thread from Open until the window is destroyed.
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Math.h"

namespace sky {

struct WindowOptions {
  std::string title = "Sky Chain";
  int width = 540;
  int height = 960;
  bool resizable = true;
  /// Hidden, on SDL's offscreen video driver (EGL) when video is not up yet: no display needed.
  bool offscreen = false;
  /// Multisample anti-aliasing samples; dropped if the driver refuses them.
  int samples = 4;
  bool vsync = true;

  /// A hidden `width` x `height` window on the offscreen driver, without multisampling so that
  /// pixels are exact: what screenshots, previews, benchmarks and tests draw into.
  static WindowOptions Offscreen(int width, int height) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.resizable = false;
    o.offscreen = true;
    o.samples = 0;
    return o;
  }
};

class Window {
 public:
  /// Opens the window and makes its context current; nullptr with a one-line reason.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Size in window coordinates (what pointer events use).
  Vec2 Size() const;
  /// Size of the framebuffer in pixels.
  Vec2 DrawableSize() const;
  void Swap();
  /// Makes this window's context current again (after another window's took over).
  void MakeCurrent();
  void SetFullscreen(bool on);
  bool IsFullscreen() const;
  /// "OpenGL ES 3.2 Mesa ... on llvmpipe ..." for logs.
  const std::string& Description() const { return _description; }
  /// True while the window is minimised or hidden (nothing to draw then).
  bool IsMinimized() const;

 private:
  friend class PendingWindow;
  /// The platform's window and context, defined in the backend file.
  struct Backend;
  Window();
  /// Open's second half on the desktop, once SDL video is started.
  static std::unique_ptr<Window> OpenOnStartedVideo(const WindowOptions& options, std::string& error);
  std::unique_ptr<Backend> _backend;
  std::string _description;
  bool _offscreen = false;
};

/// A window that opens while its caller goes on. An offscreen window opens on a worker thread, so
/// that a start can boot and play its headless frames while the driver loads and makes a context
/// (most of a first frame's wait); any other window opens in Take, on the caller's thread, as
/// windowing systems want. Take waits for it and makes its context current on the calling thread.
class PendingWindow {
 public:
  explicit PendingWindow(WindowOptions options);
  /// Waits for the worker; a window that was never taken closes.
  ~PendingWindow();
  PendingWindow(const PendingWindow&) = delete;
  PendingWindow& operator=(const PendingWindow&) = delete;

  const WindowOptions& Options() const { return _options; }
  /// The window, current on this thread; nullptr with a one-line reason. Once only.
  std::unique_ptr<Window> Take(std::string& error);

 private:
  WindowOptions _options;
  std::thread _worker;
  std::unique_ptr<Window> _window;
  std::string _error;
  bool _taken = false;
};

/// Whether a window can be shown: SDL_VIDEODRIVER names a real driver, or DISPLAY or
/// WAYLAND_DISPLAY is set.
bool HasDisplay();

/// Whether that display opens (a DISPLAY naming no server does not); false with a one-line
/// reason. Checked before anything else starts, so that play is refused at once.
bool CanOpenDisplay(std::string& error);

}  // namespace sky

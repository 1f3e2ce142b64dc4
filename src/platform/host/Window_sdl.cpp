#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/Window.h"

namespace sky {

struct Window::Backend {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

Window::Window() : _backend(std::make_unique<Backend>()) {}

bool HasDisplay() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && *driver)
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

namespace {

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// SDL's drivers for the displays set in the environment, in SDL's own order of preference.
std::string DisplayDrivers() {
  std::string drivers;
  if (Env("DISPLAY")) drivers = "x11";
  if (Env("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

// The displays as the player set them, for the line that says one cannot be opened.
std::string DisplayNames() {
  std::string names;
  if (const char* x11 = Env("DISPLAY")) names = std::string("DISPLAY=") + x11;
  if (const char* wayland = Env("WAYLAND_DISPLAY"))
    names += (names.empty() ? "WAYLAND_DISPLAY=" : " or WAYLAND_DISPLAY=") + std::string(wayland);
  return names.empty() ? "(none set)" : names;
}

// Mesa's software rasterizer starts a thread per core, each faulting in its own share of a new
// framebuffer; for an offscreen context, which draws a few frames, that start costs more than
// the threads save. On a 15-core host 4 threads bring the first cleared 1080x1920 frame in
// 57 ms instead of 93 ms and draw a 540x960 game frame no slower. A value the user set wins;
// hardware drivers ignore it. Runs before the driver loads, on the thread that starts video,
// while the game's own threads (which never read the environment) may already run.
void CapSoftwareRasterThreads() {
  constexpr unsigned kOffscreenThreads = 4;
  if (std::getenv("LP_NUM_THREADS") || std::thread::hardware_concurrency() <= kOffscreenThreads) return;
  setenv("LP_NUM_THREADS", std::to_string(kOffscreenThreads).c_str(), 0);
}

// Starts SDL video for a window of `o` (a cheap step: the driver loads when the window opens).
bool StartVideo(const WindowOptions& o, std::string& error) {
  // Offscreen windows take SDL's offscreen driver (EGL, no display) unless video is up already.
  const bool forceOffscreen = !SDL_WasInit(SDL_INIT_VIDEO) && o.offscreen;
  if (forceOffscreen) {
    CapSoftwareRasterThreads();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Nothing reads quit events here: SIGTERM and SIGINT keep their own effect (the process ends).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  }
  // A window for the player goes to the display the environment names and nowhere else: left to
  // itself SDL falls back to its offscreen driver when that display cannot be opened, and the
  // game would play on where nobody sees it. SDL_VIDEODRIVER, when set, is the user's choice.
  const std::string displays = DisplayNames();
  const std::string drivers = DisplayDrivers();
  const bool pinDisplay = !SDL_WasInit(SDL_INIT_VIDEO) && !o.offscreen && !Env("SDL_VIDEODRIVER") && !drivers.empty();
  // Over an empty SDL_VIDEODRIVER too, which SDL would otherwise take over any hint.
  if (pinDisplay) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (forceOffscreen || pinDisplay) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (started != 0) {
    error = pinDisplay ? "cannot open the display " + displays + ": " + SDL_GetError()
                       : std::string("cannot start SDL video: ") + SDL_GetError();
    return false;
  }
  return true;
}

}  // namespace

bool CanOpenDisplay(std::string& error) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (!StartVideo(WindowOptions{}, error)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::unique_ptr<Window> Window::Open(const WindowOptions& o, std::string& error) {
  if (!StartVideo(o, error)) return nullptr;
  return OpenOnStartedVideo(o, error);
}

PendingWindow::PendingWindow(WindowOptions options) : _options(std::move(options)) {
  // SDL's subsystems start on this thread (SDL counts them without locks); only the driver's
  // loading and the context move to the worker, and only on the offscreen driver (SDL_VIDEODRIVER
  // can name a display's, which wants its windows made where its events are pumped).
  if (!_options.offscreen || !StartVideo(_options, _error)) return;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") != 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // Take starts it again
    return;
  }
  _worker = std::thread([this] {
    _window = Window::OpenOnStartedVideo(_options, _error);
    // The context goes to whichever thread takes the window.
    if (_window) SDL_GL_MakeCurrent(_window->_backend->window, nullptr);
    // SDL keeps per-thread state (the current context, the last error) that only its own
    // threads free on exit.
    SDL_TLSCleanup();
  });
}

PendingWindow::~PendingWindow() {
  if (_worker.joinable()) _worker.join();
}

std::unique_ptr<Window> PendingWindow::Take(std::string& error) {
  if (_taken) {
    error = "the window was taken already";
    return nullptr;
  }
  _taken = true;
  if (_worker.joinable()) {
    _worker.join();
  } else if (_error.empty()) {
    _window = Window::Open(_options, _error);
  }
  if (!_window) {
    error = _error;
    return nullptr;
  }
  _window->MakeCurrent();
  return std::move(_window);
}

// On failure video is stopped again.
std::unique_ptr<Window> Window::OpenOnStartedVideo(const WindowOptions& o, std::string& error) {
  struct Attempt {
    int profile, major, minor, samples;
  };
  std::vector<Attempt> attempts;
  for (const Attempt& version :
       {Attempt{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, 0}, Attempt{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, 0}}) {
    if (o.samples > 0) attempts.push_back({version.profile, version.major, version.minor, o.samples});
    attempts.push_back(version);
  }
  std::unique_ptr<Window> w(new Window());
  std::string last;
  for (const Attempt& a : attempts) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.samples);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.offscreen) flags |= SDL_WINDOW_HIDDEN;
    w->_backend->window =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w->_backend->window) {
      last = SDL_GetError();
      continue;
    }
    w->_backend->context = SDL_GL_CreateContext(w->_backend->window);
    if (w->_backend->context) break;
    last = SDL_GetError();
    SDL_DestroyWindow(w->_backend->window);
    w->_backend->window = nullptr;
  }
  if (!w->_backend->context) {
    error = "cannot open an OpenGL ES 3.0 or GL 3.3 window: " + last;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    w->_backend->window = nullptr;
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->_backend->window, w->_backend->context);
  w->_offscreen = o.offscreen;
  SDL_GL_SetSwapInterval(o.vsync && !o.offscreen ? 1 : 0);
  const auto str = [](GLenum e) {
    const auto* s = reinterpret_cast<const char*>(glGetString(e));
    return std::string(s ? s : "?");
  };
  w->_description = str(GL_VERSION) + " on " + str(GL_RENDERER) + " (" + SDL_GetCurrentVideoDriver() + ")";
  return w;
}

Window::~Window() {
  if (_backend->context) SDL_GL_DeleteContext(_backend->context);
  if (_backend->window) {
    SDL_DestroyWindow(_backend->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

Vec2 Window::Size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(_backend->window, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(_backend->window, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

void Window::Swap() { SDL_GL_SwapWindow(_backend->window); }

void Window::MakeCurrent() { SDL_GL_MakeCurrent(_backend->window, _backend->context); }

void Window::SetFullscreen(bool on) {
  SDL_SetWindowFullscreen(_backend->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::IsFullscreen() const {
  return (SDL_GetWindowFlags(_backend->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool Window::IsMinimized() const {
  const Uint32 flags = SDL_GetWindowFlags(_backend->window);
  // An offscreen window is hidden from the start and drawn into all the same.
  return (flags & SDL_WINDOW_MINIMIZED) != 0 || ((flags & SDL_WINDOW_HIDDEN) != 0 && !_offscreen);
}

}  // namespace sky

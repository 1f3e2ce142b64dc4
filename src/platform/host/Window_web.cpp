// The browser's window: the page's canvas "#canvas" with a WebGL 2 context. Its CSS size is
// the window size; its backing store is that times the device pixel ratio, so the game draws
// sharp on a phone.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <utility>

#include "platform/host/Window.h"
#include "platform/render/Gl.h"

namespace sky {
namespace {

constexpr const char* kCanvas = "#canvas";

Vec2 CssSize() {
  double w = 0, h = 0;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

// Keeps the backing store at CSS size times the pixel ratio (the page resizes the canvas).
Vec2 FitBackingStore() {
  const Vec2 css = CssSize();
  const double ratio = emscripten_get_device_pixel_ratio();
  const int w = std::max(1, static_cast<int>(std::lround(css.x * ratio)));
  const int h = std::max(1, static_cast<int>(std::lround(css.y * ratio)));
  int cw = 0, ch = 0;
  emscripten_get_canvas_element_size(kCanvas, &cw, &ch);
  if (cw != w || ch != h) emscripten_set_canvas_element_size(kCanvas, w, h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

// Offscreen windows (previews drawn for the page to show itself) draw into a hidden canvas of
// their own size, one reused for all: a page may hold only a few WebGL contexts at once.
constexpr const char* kOffscreenCanvas = "#sky-offscreen";

EM_JS(void, SkyPrepareOffscreenCanvas, (int width, int height), {
  var canvas = document.getElementById('sky-offscreen');
  if (!canvas) {
    canvas = document.createElement('canvas');
    canvas.id = 'sky-offscreen';
    canvas.style.display = 'none';
    document.body.appendChild(canvas);
  }
  canvas.width = width;
  canvas.height = height;
});

}  // namespace

struct Window::Backend {
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  bool offscreen = false;
  Vec2 size{0, 0};
};

Window::Window() : _backend(std::make_unique<Backend>()) {}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
  const char* target = options.offscreen ? kOffscreenCanvas : kCanvas;
  if (options.offscreen)
    SkyPrepareOffscreenCanvas(options.width, options.height);
  else
    FitBackingStore();
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.majorVersion = 2;
  attrs.minorVersion = 0;
  attrs.alpha = false;
  attrs.depth = true;
  attrs.antialias = options.samples > 0;
  attrs.preserveDrawingBuffer = true;  // screenshots read the last frame
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(target, &attrs);
  if (context <= 0) {
    error = "cannot create a WebGL 2 context (error " + std::to_string(static_cast<long long>(context)) + ")";
    return nullptr;
  }
  emscripten_webgl_make_context_current(context);
  std::unique_ptr<Window> w(new Window());
  w->_backend->context = context;
  w->_backend->offscreen = options.offscreen;
  w->_backend->size = {static_cast<float>(options.width), static_cast<float>(options.height)};
  w->_offscreen = options.offscreen;
  auto str = [](GLenum e) {
    const auto* s = reinterpret_cast<const char*>(glGetString(e));
    return std::string(s ? s : "?");
  };
  w->_description = str(GL_VERSION) + " on " + str(GL_RENDERER) + " (browser)";
  return w;
}

Window::~Window() {
  if (_backend->context > 0) emscripten_webgl_destroy_context(_backend->context);
}

Vec2 Window::Size() const { return _backend->offscreen ? _backend->size : CssSize(); }

Vec2 Window::DrawableSize() const { return _backend->offscreen ? _backend->size : FitBackingStore(); }

// The browser shows the frame when the frame callback returns.
void Window::Swap() {}

void Window::MakeCurrent() { emscripten_webgl_make_context_current(_backend->context); }

void Window::SetFullscreen(bool on) {
  if (on) {
    EmscriptenFullscreenStrategy s{};
    s.scaleMode = EMSCRIPTEN_FULLSCREEN_SCALE_STRETCH;  // the game fills any aspect
    s.canvasResolutionScaleMode = EMSCRIPTEN_FULLSCREEN_CANVAS_SCALE_HIDEF;
    s.filteringMode = EMSCRIPTEN_FULLSCREEN_FILTERING_DEFAULT;
    emscripten_request_fullscreen_strategy(kCanvas, true, &s);
  } else {
    emscripten_exit_fullscreen();
  }
}

bool Window::IsFullscreen() const {
  EmscriptenFullscreenChangeEvent e{};
  return emscripten_get_fullscreen_status(&e) == EMSCRIPTEN_RESULT_SUCCESS && e.isFullscreen;
}

// A hidden page (another tab, the phone's home screen) is seen by nobody.
bool Window::IsMinimized() const {
  return EM_ASM_INT({ return document.hidden ? 1 : 0; }) != 0;
}

bool HasDisplay() { return true; }

bool CanOpenDisplay(std::string&) { return true; }

// The browser has one canvas and no threads here: the window opens when it is taken.
PendingWindow::PendingWindow(WindowOptions options) : _options(std::move(options)) {}

PendingWindow::~PendingWindow() = default;

std::unique_ptr<Window> PendingWindow::Take(std::string& error) {
  if (_taken) {
    error = "the window was taken already";
    return nullptr;
  }
  _taken = true;
  return Window::Open(_options, error);
}

}  // namespace sky

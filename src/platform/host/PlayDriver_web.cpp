// The play driver's browser half: the page's pointer, touch, key and visibility events, and one
// frame per animation frame of the browser (the main loop never returns). Pointers are heard on
// the whole page, so a drag steers wherever it starts or goes. A hidden page (another tab, the
// phone's home screen, a frozen or cached page) reports the background at once and draws no
// frames until it is shown again.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/PlayDriver.h"

namespace sky {
namespace {

constexpr const char* kCanvas = "#canvas";

// What the page's callbacks saw since the last frame, with the time they saw it (ms).
struct QueuedEvent {
  double at;
  AppEvent event;
};
std::vector<QueuedEvent> g_events;

void Queue(AppEventType type, Vec2 position = {0, 0}, std::int64_t id = 0, AppKey key = AppKey::Other,
           bool repeat = false) {
  AppEvent e;
  e.type = type;
  e.position = position;
  e.id = id;
  e.key = key;
  e.repeat = repeat;
  g_events.push_back({emscripten_get_now(), e});
}

// The canvas's top-left corner in the page's client coordinates. Moves and releases are heard on
// the whole document (a drag may leave the canvas), where the event's own target coordinates
// are the page's, so every position is taken from the client coordinates minus this corner.
EM_JS(void, SkyCanvasOrigin, (double* left, double* top), {
  var r = Module.canvas.getBoundingClientRect();
  HEAPF64[left >> 3] = r.left;
  HEAPF64[top >> 3] = r.top;
});

Vec2 OnCanvas(double clientX, double clientY) {
  double left = 0, top = 0;
  SkyCanvasOrigin(&left, &top);
  return {static_cast<float>(clientX - left), static_cast<float>(clientY - top)};
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  const Vec2 at = OnCanvas(e->clientX, e->clientY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      Queue(AppEventType::MouseDown, at);
      break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
      Queue(AppEventType::MouseUp, at);
      break;
    default:
      Queue(AppEventType::MouseMove, at);
  }
  return EM_TRUE;
}

// Touches as fractions of the canvas, like the desktop's finger events.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
  double w = 1, h = 1;
  emscripten_get_element_css_size(kCanvas, &w, &h);
  const AppEventType kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? AppEventType::FingerDown
                            : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? AppEventType::FingerMove
                                                                 : AppEventType::FingerUp;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    const Vec2 at = OnCanvas(t.clientX, t.clientY);
    Queue(kind, {at.x / static_cast<float>(std::max(w, 1.0)), at.y / static_cast<float>(std::max(h, 1.0))},
          t.identifier);
  }
  // Handled here: no scrolling, no zoom, no mouse copies of the touch.
  return EM_TRUE;
}

AppKey KeyOf(const char* code) {
  if (!std::strcmp(code, "ArrowLeft")) return AppKey::Left;
  if (!std::strcmp(code, "ArrowRight")) return AppKey::Right;
  if (!std::strcmp(code, "F11")) return AppKey::Fullscreen;
  if (!std::strcmp(code, "Escape")) return AppKey::Escape;
  return AppKey::Other;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  const AppKey key = KeyOf(e->code);
  if (key == AppKey::Other) return EM_FALSE;  // the page keeps its own keys
  Queue(type == EMSCRIPTEN_EVENT_KEYDOWN ? AppEventType::KeyDown : AppEventType::KeyUp, {0, 0}, 0, key, e->repeat != 0);
  return EM_TRUE;
}

PlayDriver* g_driver = nullptr;
double g_lastFrame = 0;  // ms, when the previous frame began
bool g_hidden = false;
bool g_paused = false;  // the main loop, while hidden

// The page tells when it is hidden and shown: visibilitychange, pagehide/pageshow (the page
// leaves for the back-forward cache and comes back) and freeze/resume (the browser suspends it).
EM_JS(void, SkyWatchPageHidden, (), {
  var pageHidden = false, frozen = false;
  var report = function() { _SkyPageHidden(document.hidden || pageHidden || frozen ? 1 : 0); };
  document.addEventListener('visibilitychange', report);
  document.addEventListener(
      'freeze', function() {
        frozen = true;
        report();
      });
  document.addEventListener(
      'resume', function() {
        frozen = false;
        report();
      });
  window.addEventListener(
      'pagehide', function() {
        pageHidden = true;
        report();
      });
  window.addEventListener(
      'pageshow', function() {
        pageHidden = false;
        report();
      });
  report();  // a page opened in a background tab starts hidden
});

bool g_installed = false;
bool g_watching = false;  // the page's visibility listeners are there (once for the page)
bool g_stopped = false;   // Stop ran: the page has its events back until the next Run

// The page's pointer and key listeners: the game's, or none (the page has its events back).
void SetInputListeners(bool on) {
  const char* page = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
  emscripten_set_mousedown_callback(page, nullptr, EM_TRUE, on ? OnMouse : nullptr);
  emscripten_set_mouseup_callback(page, nullptr, EM_TRUE, on ? OnMouse : nullptr);
  emscripten_set_mousemove_callback(page, nullptr, EM_TRUE, on ? OnMouse : nullptr);
  emscripten_set_touchstart_callback(page, nullptr, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_touchmove_callback(page, nullptr, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_touchend_callback(page, nullptr, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_touchcancel_callback(page, nullptr, EM_TRUE, on ? OnTouch : nullptr);
  emscripten_set_keydown_callback(page, nullptr, EM_TRUE, on ? OnKey : nullptr);
  emscripten_set_keyup_callback(page, nullptr, EM_TRUE, on ? OnKey : nullptr);
}

void InstallCallbacks() {
  if (g_installed) return;
  g_installed = true;
  SetInputListeners(true);
  if (!g_watching) {
    g_watching = true;
    SkyWatchPageHidden();
  } else {
    EM_ASM({ _SkyPageHidden(document.hidden ? 1 : 0); });  // a later Run: how the page is now
  }
}

void Frame(void* self) {
  const double now = emscripten_get_now();
  const float dt = static_cast<float>((now - g_lastFrame) / 1000.0);
  g_lastFrame = now;
  static_cast<PlayDriver*>(self)->Step(dt);
}

}  // namespace

// From the page's listeners. Hidden: the background report goes to the game in a frame run now
// (the browser may stop the page's code right after this event), then the frames stop. Shown:
// the frames go on, the first one as long as a usual frame, not the time spent hidden.
extern "C" EMSCRIPTEN_KEEPALIVE void SkyPageHidden(int hidden) {
  if (g_stopped) return;
  if ((hidden != 0) == g_hidden) return;
  g_hidden = hidden != 0;
  Queue(g_hidden ? AppEventType::Minimized : AppEventType::Restored);
  if (!g_driver) return;
  if (g_hidden) {
    g_driver->Step(static_cast<float>(g_driver->Clock().Step()));
    emscripten_pause_main_loop();
    g_paused = true;
  } else if (g_paused) {
    g_paused = false;
    g_lastFrame = emscripten_get_now() - 1000.0 * g_driver->Clock().Step();
    emscripten_resume_main_loop();
  }
}

void PlayDriver::PollEvents(double frameEnd, float realDelta) {
  InstallCallbacks();
  UpdateGeometry();  // the page resizes the canvas whenever it likes
  const double now = emscripten_get_now();
  for (QueuedEvent& q : g_events) {
    q.event.age = static_cast<float>((now - q.at) / 1000.0);
    _pending.push_back({frameEnd - std::clamp(q.event.age, 0.0f, std::max(realDelta, 0.0f)), q.event});
  }
  g_events.clear();
}

void PlayDriver::Stop() {
  emscripten_cancel_main_loop();
  SetInputListeners(false);
  // The visibility listeners stay (they cannot be named to remove) but report nothing.
  g_stopped = true;
  g_installed = true;
  g_events.clear();
  g_driver = nullptr;
  g_paused = false;
}

std::int64_t PlayDriver::Run() {
  if (g_stopped) {
    g_stopped = false;
    g_installed = false;
  }
  InstallCallbacks();
  g_driver = this;
  g_lastFrame = emscripten_get_now();
  // Returns at once: from here the browser calls Frame once per animation frame for the page's
  // lifetime. (Simulating an endless loop would throw through the page's callback that started
  // the game, an uncaught error in the console.)
  emscripten_set_main_loop_arg(Frame, this, 0, false);
  return 0;
}

}  // namespace sky

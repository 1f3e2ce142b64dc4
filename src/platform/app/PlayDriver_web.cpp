// The play driver's browser half: the page's pointer, touch, key and visibility events, and one
// frame per animation frame of the browser (the main loop never returns).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/app/PlayDriver.h"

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
    Queue(kind, {at.x / static_cast<float>(std::max(w, 1.0)), at.y / static_cast<float>(std::max(h, 1.0))}, t.identifier);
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

// A hidden page (another tab, the phone's home screen) is the game going to the background.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  Queue(e->hidden ? AppEventType::Minimized : AppEventType::Restored);
  return EM_FALSE;
}

bool g_installed = false;

void InstallCallbacks() {
  if (g_installed) return;
  g_installed = true;
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnMouse);
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnMouse);
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKey);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
}

void Frame(void* self) {
  static double last = emscripten_get_now();
  const double now = emscripten_get_now();
  const float dt = static_cast<float>((now - last) / 1000.0);
  last = now;
  static_cast<PlayDriver*>(self)->Step(dt);
}

}  // namespace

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

std::int64_t PlayDriver::Run() {
  InstallCallbacks();
  // Returns at once: from here the browser calls Frame once per animation frame for the page's
  // lifetime. (Simulating an endless loop would throw through the page's callback that started
  // the game, an uncaught error in the console.)
  emscripten_set_main_loop_arg(Frame, this, 0, false);
  return 0;
}

}  // namespace sky

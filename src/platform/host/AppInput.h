#pragma once
// Turns window-system events into the engine's frame input: mouse and touch into pointer events
// in drawable pixels with (0, 0) at the bottom left, the arrow keys into a drag of the keyboard
// pointer, focus loss and minimising into one Background report (and their end into one
// Foreground). The events are plain values so the rules can be tested without a window.
#include <cstdint>

#include "platform/core/Input.h"

namespace sky {

enum class AppEventType {
  Quit,
  MouseDown,  // left button; position in window coordinates, top-left origin
  MouseMove,
  MouseUp,
  FingerDown,  // position as fractions of the window, top-left origin; id per finger
  FingerMove,
  FingerUp,
  KeyDown,
  KeyUp,
  FocusLost,
  FocusGained,
  Minimized,
  Restored,
};

enum class AppKey { Other, Left, Right, Fullscreen, Screenshot, Escape };

struct AppEvent {
  AppEventType type = AppEventType::Quit;
  Vec2 position{0};
  std::int64_t id = 0;
  AppKey key = AppKey::Other;
  bool repeat = false;
  /// How long before the driver polled it the event happened, in seconds.
  float age = 0;
};

class AppInput {
 public:
  /// The arrow keys move the keyboard pointer by this fraction of the screen width per second:
  /// a third of the width (the whole steering range) in about 0.6 s.
  static constexpr float kKeySteerSpeed = 0.55f;

  /// Window size in window coordinates and framebuffer size in pixels (they differ on HiDPI).
  void SetGeometry(const Vec2& windowSize, const Vec2& drawableSize);
  void Handle(const AppEvent& e, FrameInput& out);
  /// Once per frame after the events: moves the keyboard pointer for `dt` seconds of real time.
  void Tick(float dt, FrameInput& out);

  // Requests for the driver, cleared when read.
  bool TakeQuit() { return Take(_quit); }
  bool TakeFullscreenToggle() { return Take(_fullscreen); }
  bool TakeScreenshot() { return Take(_screenshot); }
  bool InBackground() const { return _background; }

 private:
  static bool Take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
  }
  Vec2 ToPixels(const Vec2& window) const;
  void SetBackground(bool on, FrameInput& out);

  Vec2 _window{540, 960};
  Vec2 _drawable{540, 960};
  bool _mouseDown = false;
  bool _left = false, _right = false;
  bool _keyPointerDown = false;
  float _keyX = 0;
  bool _background = false;
  bool _quit = false, _fullscreen = false, _screenshot = false;
};

}  // namespace sky

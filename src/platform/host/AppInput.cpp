/*
 * Keeps the held state of mouse, arrow keys and focus between events, so that the engine gets
 * matched presses and releases. Handle translates each event as it arrives, while arrow keys only
 * set flags that Tick turns into pointer events once per frame. Tick therefore has to run after
 * the frame's events. Quit, fullscreen and screenshot requests stay set until the driver takes
 * them.
 */
#include "platform/host/AppInput.h"

#include <algorithm>

#include "platform/ui/PointerEvents.h"

namespace sky {
namespace {

// Fingers get their own pointer ids above the mouse's 0; their SDL ids can be any 64-bit value.
int FingerPointer(std::int64_t id) { return 1 + static_cast<int>(static_cast<std::uint64_t>(id) % 1000); }

}  // namespace

void AppInput::SetGeometry(const Vec2& windowSize, const Vec2& drawableSize) {
  // At least 1 in each direction, so ToPixels never divides by zero when a window reports no size.
  _window = glm::max(windowSize, Vec2(1));
  _drawable = glm::max(drawableSize, Vec2(1));
}

Vec2 AppInput::ToPixels(const Vec2& w) const {
  const Vec2 s = _drawable / _window;
  // With a 540x960 window and a 1080x1920 drawable, (270, 240) becomes (540, 1440): scaled by 2,
  // then y flipped. Positions outside the window are held to its edge.
  return {std::clamp(w.x * s.x, 0.0f, _drawable.x), std::clamp(_drawable.y - w.y * s.y, 0.0f, _drawable.y)};
}

void AppInput::SetBackground(bool on, FrameInput& out) {
  // Losing focus and being minimised often come together; only the first one is reported.
  if (on == _background) return;
  _background = on;
  out.device.push_back({on ? DeviceEventType::Background : DeviceEventType::Foreground});
}

void AppInput::Handle(const AppEvent& e, FrameInput& out) {
  switch (e.type) {
    case AppEventType::Quit:
      _quit = true;
      break;
    case AppEventType::MouseDown:
      if (_mouseDown) break;
      _mouseDown = true;
      out.pointers.push_back({PointerPhase::Down, ToPixels(e.position), 0});
      break;
    case AppEventType::MouseMove:
      // Moves without the button held are dropped, so a Drag follows a Down.
      if (_mouseDown) out.pointers.push_back({PointerPhase::Drag, ToPixels(e.position), 0});
      break;
    case AppEventType::MouseUp:
      if (!_mouseDown) break;
      _mouseDown = false;
      out.pointers.push_back({PointerPhase::Up, ToPixels(e.position), 0});
      break;
    case AppEventType::FingerDown:
    case AppEventType::FingerMove:
    case AppEventType::FingerUp: {
      const PointerPhase phase = e.type == AppEventType::FingerDown   ? PointerPhase::Down
                                 : e.type == AppEventType::FingerMove ? PointerPhase::Drag
                                                                      : PointerPhase::Up;
      // Finger positions are fractions, so they are scaled to window coordinates first, as
      // ToPixels expects.
      out.pointers.push_back({phase, ToPixels(e.position * _window), FingerPointer(e.id)});
      break;
    }
    case AppEventType::KeyDown:
      // Without this, holding the fullscreen key would request the toggle again and again.
      if (e.repeat) break;
      if (e.key == AppKey::Left) _left = true;
      if (e.key == AppKey::Right) _right = true;
      if (e.key == AppKey::Fullscreen) _fullscreen = true;
      if (e.key == AppKey::Screenshot) _screenshot = true;
      break;
    case AppEventType::KeyUp:
      if (e.key == AppKey::Left) _left = false;
      if (e.key == AppKey::Right) _right = false;
      break;
    case AppEventType::FocusLost:
    case AppEventType::Minimized:
      // Keys and buttons held when focus went away never report their release.
      _left = _right = false;
      if (_mouseDown) {
        _mouseDown = false;
        // ToPixels cannot produce a negative position, so this release lies outside the drawable.
        out.pointers.push_back({PointerPhase::Up, Vec2(-1, -1), 0});
      }
      SetBackground(true, out);
      break;
    case AppEventType::FocusGained:
    case AppEventType::Restored:
      SetBackground(false, out);
      break;
  }
}

void AppInput::Tick(float dt, FrameInput& out) {
  // Both keys together cancel out: the pointer stays down but does not move.
  const int dir = (_right ? 1 : 0) - (_left ? 1 : 0);
  const bool held = _left || _right;
  if (held && !_keyPointerDown) {
    // Press where a finger would steer: the middle of the lower part of the screen.
    _keyPointerDown = true;
    _keyX = _drawable.x / 2;
    out.pointers.push_back({PointerPhase::Down, {_keyX, _drawable.y * 0.3f}, kKeyboardPointerId});
    // The press takes a frame of its own; steering starts with the next Tick.
    return;
  }
  if (held) {
    // On a drawable 540 pixels wide, a frame of 1/60 s moves it 0.55 * 540 / 60 = 4.95 pixels.
    _keyX = std::clamp(_keyX + static_cast<float>(dir) * kKeySteerSpeed * _drawable.x * dt, 0.0f, _drawable.x);
    out.pointers.push_back({PointerPhase::Drag, {_keyX, _drawable.y * 0.3f}, kKeyboardPointerId});
  } else if (_keyPointerDown) {
    _keyPointerDown = false;
    out.pointers.push_back({PointerPhase::Up, {_keyX, _drawable.y * 0.3f}, kKeyboardPointerId});
  }
}

}  // namespace sky

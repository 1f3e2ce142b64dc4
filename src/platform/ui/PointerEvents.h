#pragma once
// Pointer events delivered to user-interface elements. A component that also derives from
// IPointerHandler receives them for its node: the topmost element under a pressed pointer gets
// down, then drag and up for the rest of that press (wherever the pointer goes), and every
// element gets enter and exit as the pointer crosses it. Positions are screen pixels with
// (0, 0) at the bottom left.
#include "platform/core/Math.h"

namespace sky {

/// The pointer that the arrow keys drive in play mode: it drags like a finger but never clicks.
inline constexpr int kKeyboardPointerId = -1;

struct PointerEventData {
  Vec2 position{0};
  /// Movement since the pointer's previous event (zero on down).
  Vec2 delta{0};
  /// Where the current press began.
  Vec2 pressPosition{0};
  int pointerId = 0;
};

class IPointerHandler {
 public:
  virtual ~IPointerHandler() = default;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnDrag(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  virtual void OnPointerEnter(const PointerEventData&) {}
  virtual void OnPointerExit(const PointerEventData&) {}
  /// Released over the element that received the press.
  virtual void OnPointerClick(const PointerEventData&) {}
};

}  // namespace sky

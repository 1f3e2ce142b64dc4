#pragma once
// Pointer events delivered to user-interface elements. A component that also derives from
// IPointerHandler receives them for its node: the topmost element under a pressed pointer gets
// down, then drag and up for the rest of that press (wherever the pointer goes), and every
// element gets enter and exit as the pointer crosses it. Positions are screen pixels with
// (0, 0) at the bottom left. A press that does not move further than a tap's slop (a small
// fraction of the screen's short side) is a tap.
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
  /// A drag surface (the steering area) is held by one pointer at a time, the first one down,
  /// until it lifts. It gets the presses that land on nothing else, and a press that began on
  /// a button or on another canvas (a banner) once it moves further than a tap: such a press
  /// ends there without a click and goes on as the surface's, from where it began.
  virtual bool IsDragSurface() const { return false; }
};

}  // namespace sky

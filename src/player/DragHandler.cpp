/*
 * Turns pointer callbacks into position streams; a press flag set by down and cleared by up gates
 * drags and releases, but not enter or exit.
 */
#include "player/DragHandler.h"

namespace sky {
namespace {
Vec3 At(const PointerEventData& e) { return {e.position.x, e.position.y, 0}; }
}  // namespace

// The element's screen area is its RectTransform; nothing else is authored.
void DragHandler::Describe(TypeBuilder<DragHandler>& /*t*/) {}

void DragHandler::OnPointerDown(const PointerEventData& e) {
  // A press counts as inside even without an earlier enter event.
  isEntering = true;
  _pressed = true;
  _pointerDownSubject.Publish(At(e));
}

void DragHandler::OnDrag(const PointerEventData& e) {
  if (_pressed) _dragSubject.Publish(At(e));
}

void DragHandler::OnPointerUp(const PointerEventData& e) {
  if (!_pressed) return;
  // Cleared before publishing, so subscribers that trigger another up cannot end the press twice.
  _pressed = false;
  _pointerUpSubject.Publish(At(e));
}

void DragHandler::OnPointerEnter(const PointerEventData& e) {
  isEntering = true;
  _pointerEnterSubject.Publish(At(e));
}

void DragHandler::OnPointerExit(const PointerEventData& e) {
  isEntering = false;
  _pointerExitSubject.Publish(At(e));
}

}  // namespace sky

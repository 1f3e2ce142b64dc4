#pragma once
// The steering surface: a user-interface element that republishes the pointer events it receives
// as streams of screen positions (x, y, 0) in pixels. As the UI's drag surface it is held by one
// pointer at a time and also gets the drags that begin off it (on the banner, on nothing); a
// press goes on steering until it lifts, wherever the pointer goes.
#include "platform/core/Math.h"
#include "platform/rx/Subject.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/PointerEvents.h"

namespace sky {

class DragHandler : public Component, public IPointerHandler {
 public:
  static void Describe(TypeBuilder<DragHandler>& t);

  Observable<Vec3>& OnTouchStart() { return _pointerDownSubject; }
  Observable<Vec3>& OnTouchMove() { return _dragSubject; }
  Observable<Vec3>& OnTouchEnd() { return _pointerUpSubject; }
  Observable<Vec3>& OnTouchEnter() { return _pointerEnterSubject; }
  Observable<Vec3>& OnTouchExit() { return _pointerExitSubject; }

  void OnPointerDown(const PointerEventData& e) override;
  void OnDrag(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;
  void OnPointerEnter(const PointerEventData& e) override;
  void OnPointerExit(const PointerEventData& e) override;
  bool IsDragSurface() const override { return true; }

  /// The pointer counts as inside the element.
  bool isEntering = false;

 private:
  Subject<Vec3> _pointerDownSubject;
  Subject<Vec3> _dragSubject;
  Subject<Vec3> _pointerUpSubject;
  Subject<Vec3> _pointerEnterSubject;
  Subject<Vec3> _pointerExitSubject;
  bool _pressed = false;
};

}  // namespace sky

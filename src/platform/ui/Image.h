#pragma once
// A filled rect in a colour, with optionally rounded corners. As a raycast target it catches the
// pointer for its node (and the nodes above it), whatever its alpha.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class Image : public Component {
 public:
  static void Describe(TypeBuilder<Image>& t);

  const Color& GetColor() const { return _color; }
  void SetColor(const Color& c) { _color = c; }
  bool RaycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool on) { _raycastTarget = on; }
  /// Corner radius in canvas units (clamped to half the shorter side when drawn).
  float CornerRadius() const { return _cornerRadius; }
  void SetCornerRadius(float r) { _cornerRadius = r; }

 private:
  Color _color{1, 1, 1, 1};
  bool _raycastTarget = true;
  float _cornerRadius = 0;
};

}  // namespace sky

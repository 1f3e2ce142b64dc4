#pragma once
// The root of a screen-space user interface. Its rect covers the screen, measured in canvas units:
// the reference resolution scaled to the window, blending the width and height ratios by
// `_matchWidthOrHeight` (0 width, 1 height) in log space. Canvases stack by `_sortOrder`: higher
// ones draw above and take pointer input first.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/RectTransform.h"

namespace sky {

class Canvas : public Component {
 public:
  static void Describe(TypeBuilder<Canvas>& t);
  void Awake() override;

  int SortOrder() const { return _sortOrder; }
  void SetSortOrder(int order) { _sortOrder = order; }
  Vec2 ReferenceResolution() const { return {_referenceWidth, _referenceHeight}; }

  /// Screen pixels per canvas unit.
  static float ScaleFor(const Vec2& screen, const Vec2& reference, float match);
  float ScaleFactor(const Vec2& screen) const;
  /// The canvas rect in canvas units.
  UiRect Rect(const Vec2& screen) const;

 private:
  int _sortOrder = 0;
  float _referenceWidth = 1080;
  float _referenceHeight = 1920;
  float _matchWidthOrHeight = 0.5f;
};

}  // namespace sky

#pragma once
// Rect layout of user-interface nodes, in canvas units with (0, 0) at the bottom left of the
// parent. A node's rect hangs from its anchors, two points given as fractions of the parent rect;
// the pivot (a fraction of the node's own rect) sits at the anchors' reference point plus the
// anchored position, and the size is the anchors' span plus the size delta. A UI node without a
// RectTransform fills its parent. Only x and y of the 3-vector fields are used.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

struct UiRect {
  Vec2 min{0}, max{0};
  Vec2 Size() const { return max - min; }
  Vec2 Center() const { return (min + max) * 0.5f; }
  /// Inclusive of the bottom-left edges, exclusive of the top-right ones, so neighbours
  /// sharing an edge never both claim a point.
  bool Contains(const Vec2& p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  UiRect Scaled(float s) const { return {min * s, max * s}; }
  bool operator==(const UiRect&) const = default;
};

/// The rect of a child laid out in `parent`.
UiRect LayoutRect(const UiRect& parent, const Vec2& anchorMin, const Vec2& anchorMax, const Vec2& pivot,
                  const Vec2& anchoredPosition, const Vec2& sizeDelta);

class RectTransform : public Component {
 public:
  static void Describe(TypeBuilder<RectTransform>& t);

  Vec2 AnchorMin() const { return _anchorMin; }
  Vec2 AnchorMax() const { return _anchorMax; }
  Vec2 Pivot() const { return _pivot; }
  Vec2 AnchoredPosition() const { return _anchoredPosition; }
  Vec2 SizeDelta() const { return _sizeDelta; }
  void SetAnchorMin(const Vec2& a) { _anchorMin = Vec3(a, 0); }
  void SetAnchorMax(const Vec2& a) { _anchorMax = Vec3(a, 0); }
  void SetAnchors(const Vec2& min, const Vec2& max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
  }
  void SetPivot(const Vec2& p) { _pivot = Vec3(p, 0); }
  void SetAnchoredPosition(const Vec2& p) { _anchoredPosition = Vec3(p, 0); }
  void SetSizeDelta(const Vec2& s) { _sizeDelta = Vec3(s, 0); }

  UiRect Layout(const UiRect& parent) const;

 private:
  Vec3 _anchorMin{0.5f, 0.5f, 0};
  Vec3 _anchorMax{0.5f, 0.5f, 0};
  Vec3 _pivot{0.5f, 0.5f, 0};
  Vec3 _anchoredPosition{0};
  Vec3 _sizeDelta{100, 100, 0};
};

}  // namespace sky

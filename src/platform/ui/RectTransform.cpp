/*
 * Computes a node's rect from its parent's rect, its anchors, pivot and offsets, and refuses
 * described fields whose lower anchor lies above the upper one on x or y.
 */
#include "platform/ui/RectTransform.h"

namespace sky {

UiRect LayoutRect(const UiRect& parent, const Vec2& anchorMin, const Vec2& anchorMax, const Vec2& pivot,
                  const Vec2& anchoredPosition, const Vec2& sizeDelta) {
  const Vec2 lo = parent.min + parent.Size() * anchorMin;
  const Vec2 hi = parent.min + parent.Size() * anchorMax;
  const Vec2 size = (hi - lo) + sizeDelta;
  // On one axis, a parent from 0 to 1000 with anchors and pivot at 0.5, position 0 and size delta
  // 100 gives lo = hi = 500, size 100, the pivot at 500 and a rect from 450 to 550.
  const Vec2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
  UiRect r;
  r.min = pivotAt - size * pivot;
  r.max = r.min + size;
  return r;
}

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
  t.Field("_anchorMin", &RectTransform::_anchorMin)
      .Field("_anchorMax", &RectTransform::_anchorMax)
      .Field("_pivot", &RectTransform::_pivot)
      .Field("_anchoredPosition", &RectTransform::_anchoredPosition)
      .Field("_sizeDelta", &RectTransform::_sizeDelta)
      // A rect whose anchors cross lays out inside out (a negative size).
      .Check([](const DataView& v) {
        // Equal anchors pass: the size then comes from the size delta alone.
        const Vec3 lo = v.Vector("_anchorMin"), hi = v.Vector("_anchorMax");
        for (int axis = 0; axis < 2; ++axis)
          if (lo[axis] > hi[axis])
            v.Refuse("_anchorMin", std::string("_anchorMin ") + "xy"[axis] + " (" + ShownNumber(lo[axis]) +
                                       ") is above _anchorMax " + "xy"[axis] + " (" + ShownNumber(hi[axis]) + ")");
      });
}

UiRect RectTransform::Layout(const UiRect& parent) const {
  return LayoutRect(parent, AnchorMin(), AnchorMax(), Pivot(), AnchoredPosition(), SizeDelta());
}

}  // namespace sky

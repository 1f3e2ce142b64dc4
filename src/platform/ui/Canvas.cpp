/*
 * Computes the canvas's scale, in screen pixels per canvas unit, and its rectangle in those units.
 * The scale blends the width and height ratios to the reference size. The rectangle is the screen
 * divided by that scale, with its bottom raised by the reserved strip unless the canvas covers it.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Engine.h"
#include "platform/ui/UiSystem.h"

namespace sky {

void Canvas::Describe(TypeBuilder<Canvas>& t) {
  t.Field("_sortOrder", &Canvas::_sortOrder, Range(-32768, 32767))
      .Field("_referenceWidth", &Canvas::_referenceWidth, Range(1, 16384))
      .Field("_referenceHeight", &Canvas::_referenceHeight, Range(1, 16384))
      .Field("_matchWidthOrHeight", &Canvas::_matchWidthOrHeight, Range(0, 1))
      .Field("_modal", &Canvas::_modal);
}

void Canvas::Awake() { GetEngine().Get<UiSystem>().Add(*this); }

float Canvas::ScaleFor(const Vec2& screen, const Vec2& reference, float match) {
  // Returning 1 for an empty size keeps Rect from dividing by zero.
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  const float m = match < 0 ? 0 : match > 1 ? 1 : match;
  // Logs let opposite ratios cancel: 2000x500 against 1000x1000 at match 0.5 blends 1 and -1 to 0,
  // a scale of 1, where averaging the ratios gives 1.25.
  const float logW = std::log2(screen.x / reference.x);
  const float logH = std::log2(screen.y / reference.y);
  return std::exp2(logW + (logH - logW) * m);
}

float Canvas::ScaleFactor(const Vec2& screen) const {
  return ScaleFor(screen, ReferenceResolution(), _matchWidthOrHeight);
}

UiRect Canvas::Rect(const Vec2& screen) const {
  const float scale = ScaleFactor(screen);
  UiRect rect{Vec2(0), screen / scale};
  if (!_coversReservedArea)
    if (const UiSystem* ui = GetEngine().Find<UiSystem>())
      rect.min.y = std::min(ui->ReservedBottom(), screen.y) / scale;
  return rect;
}

}  // namespace sky

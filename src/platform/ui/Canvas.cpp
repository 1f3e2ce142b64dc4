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

float Canvas::TurnedScaleFor(const Vec2& screen, const Vec2& reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  if ((screen.x > screen.y) == (reference.x > reference.y) || screen.x == screen.y)
    return ScaleFor(screen, reference, match);
  // Sized by the short side, as the reference turned on its side would be, but with height
  // enough for the panels made for the long one.
  const float turned = ScaleFor(screen, {reference.y, reference.x}, match);
  return std::min(turned, std::min(screen.x, screen.y) / (kTurnedShortSide * std::min(reference.x, reference.y)));
}

float Canvas::ScaleFactor(const Vec2& screen) const {
  return TurnedScaleFor(screen, ReferenceResolution(), _matchWidthOrHeight);
}

UiRect Canvas::Rect(const Vec2& screen) const {
  const float scale = ScaleFactor(screen);
  // Inside the safe area, and above the reserved strip (which sits on the safe area's bottom).
  const Engine::Insets& safe = GetEngine().safeArea;
  Vec2 min{std::clamp(safe.left, 0.0f, screen.x), std::clamp(safe.bottom, 0.0f, screen.y)};
  Vec2 max{std::max(min.x, screen.x - std::max(safe.right, 0.0f)),
           std::max(min.y, screen.y - std::max(safe.top, 0.0f))};
  if (!_coversReservedArea)
    if (const UiSystem* ui = GetEngine().Find<UiSystem>()) min.y = std::min(min.y + ui->ReservedBottom(), max.y);
  return {min / scale, max / scale};
}

}  // namespace sky

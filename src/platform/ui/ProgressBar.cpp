#include "platform/ui/ProgressBar.h"

#include <cmath>

namespace sky {

void ProgressBar::Describe(TypeBuilder<ProgressBar>& t) {
  t.Field("_fill", &ProgressBar::_fill).Field("_value", &ProgressBar::_value, Range(0, 1));
}

void ProgressBar::SetValue(float fraction) {
  _value = std::isnan(fraction) ? 0 : fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  if (RectTransform* fill = _fill.Get()) {
    // The fill spans from the bar's left edge to the fraction, its own offsets kept.
    fill->SetAnchors({0, fill->AnchorMin().y}, {_value, fill->AnchorMax().y});
  }
}

}  // namespace sky

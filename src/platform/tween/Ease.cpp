/*
 * Turns linear tween progress into eased progress by choosing one of tweeny's curves and running
 * it from 0 to 1, so a caller gets a fraction to blend its own start and end values with.
 */
#include "platform/tween/Ease.h"

#include <tweeny/easing.h>

#include <algorithm>

namespace sky {

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  using E = tweeny::easing;
  switch (ease) {
    case Ease::Linear:
      return E::linear.run(t, 0.0f, 1.0f);
    case Ease::InQuad:
      return E::quadraticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuad:
      return E::quadraticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuad:
      return E::quadraticInOut.run(t, 0.0f, 1.0f);
    case Ease::InCubic:
      return E::cubicIn.run(t, 0.0f, 1.0f);
    case Ease::OutCubic:
      return E::cubicOut.run(t, 0.0f, 1.0f);
    case Ease::InOutCubic:
      return E::cubicInOut.run(t, 0.0f, 1.0f);
    case Ease::InQuart:
      return E::quarticIn.run(t, 0.0f, 1.0f);
    case Ease::OutQuart:
      return E::quarticOut.run(t, 0.0f, 1.0f);
    case Ease::InOutQuart:
      return E::quarticInOut.run(t, 0.0f, 1.0f);
    case Ease::InSine:
      return E::sinusoidalIn.run(t, 0.0f, 1.0f);
    case Ease::OutSine:
      return E::sinusoidalOut.run(t, 0.0f, 1.0f);
    case Ease::InOutSine:
      return E::sinusoidalInOut.run(t, 0.0f, 1.0f);
    case Ease::InExpo:
      // The raw curve is a power of two that never reaches zero: 2^(10 * (0 - 1)) is about 0.001.
      // Returning exact ends here and in the next two cases keeps a tween from starting or
      // stopping slightly off its value.
      return t <= 0 ? 0 : E::exponentialIn.run(t, 0.0f, 1.0f);
    case Ease::OutExpo:
      return t >= 1 ? 1 : E::exponentialOut.run(t, 0.0f, 1.0f);
    case Ease::InOutExpo:
      return t <= 0 ? 0 : (t >= 1 ? 1 : E::exponentialInOut.run(t, 0.0f, 1.0f));
    case Ease::InBack:
      return E::backIn.run(t, 0.0f, 1.0f);
    case Ease::OutBack:
      return E::backOut.run(t, 0.0f, 1.0f);
    case Ease::InOutBack:
      return E::backInOut.run(t, 0.0f, 1.0f);
    case Ease::OutBounce:
      return E::bounceOut.run(t, 0.0f, 1.0f);
    case Ease::OutElastic:
      return E::elasticOut.run(t, 0.0f, 1.0f);
  }
  // Reached only by a value that matches no case; it eases linearly, within 0..1.
  return t;
}

}  // namespace sky

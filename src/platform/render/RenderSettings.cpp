/*
 * Describes the sky, fog and shadow fields to the component registry, with limits on the numeric
 * ones.
 */
#include "platform/render/RenderSettings.h"

namespace sky {

void RenderSettings::Describe(TypeBuilder<RenderSettings>& t) {
  // Ranges bound each number alone; the closing check relates the fog distances, since 200 and 100
  // would each pass.
  t.Field("_skyTop", &RenderSettings::_skyTop)
      .Field("_skyHorizon", &RenderSettings::_skyHorizon)
      .Field("_skyBottom", &RenderSettings::_skyBottom)
      .Field("_fogColor", &RenderSettings::_fogColor)
      .Field("_fogStart", &RenderSettings::_fogStart, Range(0, 1000000))
      .Field("_fogEnd", &RenderSettings::_fogEnd, Range(0, 1000000))
      .Field("_shadowStrength", &RenderSettings::_shadowStrength, Range(0, 1))
      .Field("_shadowReach", &RenderSettings::_shadowReach, Range(0.01, 1000))
      .Check(NotAbove("_fogStart", "_fogEnd"));
}

}  // namespace sky

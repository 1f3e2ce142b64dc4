#include "platform/render/RenderSettings.h"

namespace sky {

void RenderSettings::Describe(TypeBuilder<RenderSettings>& t) {
  t.Field("_skyTop", &RenderSettings::_skyTop)
      .Field("_skyHorizon", &RenderSettings::_skyHorizon)
      .Field("_skyBottom", &RenderSettings::_skyBottom)
      .Field("_fogColor", &RenderSettings::_fogColor)
      .Field("_fogStart", &RenderSettings::_fogStart)
      .Field("_fogEnd", &RenderSettings::_fogEnd);
}

}  // namespace sky

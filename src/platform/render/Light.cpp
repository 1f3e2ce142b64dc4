/*
 * Registers the light's colour, intensity and ambient fields, and works out its direction from the
 * node on every call, so turning the node turns the light.
 */
#include "platform/render/Light.h"

#include "platform/scene/Node.h"

namespace sky {

void Light::Describe(TypeBuilder<Light>& t) {
  t.Field("_color", &Light::_color)
      .Field("_intensity", &Light::_intensity, Range(0, 100))
      .Field("_ambientSky", &Light::_ambientSky)
      .Field("_ambientGround", &Light::_ambientGround);
}

Vec3 Light::Direction() const { return SafeNormalize(GetNode().Forward()); }

}  // namespace sky

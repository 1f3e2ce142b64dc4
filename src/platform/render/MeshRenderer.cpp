/*
 * Registers the component's four fields by name, giving the shadow reach a range of 0 to 1000.
 */
#include "platform/render/MeshRenderer.h"

namespace sky {

void MeshRenderer::Describe(TypeBuilder<MeshRenderer>& t) {
  t.Field("_primitive", &MeshRenderer::_primitive)
      .Field("_color", &MeshRenderer::_color)
      .Field("_castShadow", &MeshRenderer::_castShadow)
      .Field("_shadowReach", &MeshRenderer::_shadowReach, Range(0, 1000));
}

}  // namespace sky

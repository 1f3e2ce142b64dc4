#pragma once
// Draws one primitive mesh with the node's world transform in a flat material colour, and, when
// asked, a soft contact shadow of its footprint on the surface just below it. A colour with an
// alpha below 1 is drawn see-through, after everything solid.
#include "platform/core/Math.h"
#include "platform/render/Primitive.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class MeshRenderer : public Component {
 public:
  static void Describe(TypeBuilder<MeshRenderer>& t);

  Primitive GetPrimitive() const { return _primitive; }
  void SetPrimitive(Primitive p) { _primitive = p; }
  const Color& GetColor() const { return _color; }
  /// Changes this renderer's colour only: copies spawned from the same template keep theirs.
  void SetColor(const Color& c) { _color = c; }
  bool CastsShadow() const { return _castShadow; }
  void SetCastShadow(bool on) { _castShadow = on; }
  /// As a top that takes contact shadows: how far above it a caster still leaves one (0: the
  /// scene's reach). A track bed far under its rails takes shadows from everything above it.
  float ShadowReach() const { return _shadowReach; }
  void SetShadowReach(float reach) { _shadowReach = reach; }

 private:
  Primitive _primitive = Primitive::Box;
  Color _color{1, 1, 1, 1};
  bool _castShadow = false;
  float _shadowReach = 0;
};

}  // namespace sky

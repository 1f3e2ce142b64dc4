#pragma once
// Draws one primitive mesh with the node's world transform in a flat material colour, and, when
// asked, a soft contact shadow of its footprint on the surface just below it.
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

 private:
  Primitive _primitive = Primitive::Box;
  Color _color{1, 1, 1, 1};
  bool _castShadow = false;
};

}  // namespace sky

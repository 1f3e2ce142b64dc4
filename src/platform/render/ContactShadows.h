#pragma once
// Soft contact shadows without a shadow map: every caster (a figure, or a mesh that casts) darkens
// the highest level top of a box at or just below it with one quad, clipped to that top. A frame
// collects its receivers and casters while the scene is walked, then builds the quads.
#include <array>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Primitive.h"
#include "platform/render/RigRenderer.h"
#include "platform/render/Sprites.h"

namespace sky {

class RenderSettings;

class ContactShadows {
 public:
  /// Forgets the receivers and casters of the frame before.
  void Clear() {
    _receivers.clear();
    _casters.clear();
  }
  /// A box mesh drawn at `world`, whose top may take shadows; `reach` is its own shadow reach
  /// (0: the scene's).
  void AddReceiver(const Mat4& world, float reach);
  /// A primitive mesh drawn at `world` that casts a shadow.
  void AddMeshCaster(const Mat4& world, Primitive primitive);
  /// A figure, from its parts in world space.
  void AddFigureCaster(const std::array<RigRenderer::Part, kBoneCount>& parts);
  /// The shadows of the casters collected, as sprite quads into `shadows` (emptied first), as
  /// strong and far-reaching as `look` says and faded by its fog as seen from `eye`.
  void Build(const RenderSettings& look, const Vec3& eye, std::vector<SpriteVertex>& shadows) const;

 private:
  // The top of a level box that shadows may fall on.
  struct Receiver {
    Vec2 min, max;  // in world x and z
    float top;      // at z = topZ
    float topZ;
    float slope;  // rise of the top per unit of z: a track bed under a sloping rail
    float reach;  // 0: the scene's
    float TopAt(float z) const { return top + slope * (z - topZ); }
  };
  // The footprint that casts a shadow.
  struct Caster {
    Vec2 centre, half;  // in world x and z
    float bottom, corner;
    bool figure;  // a disc that fades towards its rim; a mesh's footprint fades outside its edges
  };
  std::vector<Receiver> _receivers;
  std::vector<Caster> _casters;
};

}  // namespace sky

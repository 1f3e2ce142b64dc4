#pragma once
// Draws a humanoid figure from its animator's bones: a rounded segment per limb and a ball for
// the head, in three colours (clothes on the torso and arms, trousers on the legs, skin on head
// and hands). Without `_animator` it draws the Animator on its own node.
#include <array>

#include "platform/anim/Animator.h"
#include "platform/core/Math.h"
#include "platform/render/Primitive.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class RigRenderer : public Component {
 public:
  static void Describe(TypeBuilder<RigRenderer>& t);

  Animator* GetAnimator() const;
  const Color& BodyColor() const { return _bodyColor; }
  void SetBodyColor(const Color& c) { _bodyColor = c; }
  const Color& LegColor() const { return _legColor; }
  void SetLegColor(const Color& c) { _legColor = c; }
  const Color& SkinColor() const { return _skinColor; }
  void SetSkinColor(const Color& c) { _skinColor = c; }

  struct Part {
    Primitive primitive;
    Mat4 world;
    Color color;
  };
  /// The figure's parts in world space, from the animator's current bone matrices.
  void Parts(std::array<Part, kBoneCount>& out) const;

 private:
  Ref<Animator> _animator;
  Color _bodyColor{0.2f, 0.55f, 0.95f, 1};
  Color _legColor{0.16f, 0.2f, 0.35f, 1};
  Color _skinColor{1.0f, 0.8f, 0.66f, 1};
};

}  // namespace sky

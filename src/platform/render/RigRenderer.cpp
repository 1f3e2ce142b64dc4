#include "platform/render/RigRenderer.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/Camera.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// Each bone's part in the bone's own frame: a capsule (diameter 1, height 2 along y) laid from
// the joint to the tail, or a ball for the head. Built once; bones never change shape.
const std::array<Mat4, kBoneCount>& PartShapes() {
  static const std::array<Mat4, kBoneCount> shapes = [] {
    std::array<Mat4, kBoneCount> out{};
    for (int i = 0; i < kBoneCount; ++i) {
      const BoneInfo& b = HumanRig::Bones()[i];
      const float length = glm::length(b.tail);
      const Vec3 mid = b.tail * 0.5f;
      if (i == BoneIndex(HumanBone::Head)) {
        const float d = std::max(2 * b.radius, length) * 1.15f;
        out[i] = glm::translate(Mat4(1), mid) * glm::scale(Mat4(1), Vec3(d));
        continue;
      }
      // Rotate +y onto the tail; the capsule's caps stretch with the length, which reads as
      // rounded joints.
      const Quat align = LookRotation(b.tail, Vec3(0, 0, 1)) * AngleAxis(90, Vec3(1, 0, 0));
      out[i] = glm::translate(Mat4(1), mid) * glm::mat4_cast(align) *
               glm::scale(Mat4(1), Vec3(2 * b.radius, (length + 2 * b.radius) / 2, 2 * b.radius));
    }
    return out;
  }();
  return shapes;
}

}  // namespace

void RigRenderer::Describe(TypeBuilder<RigRenderer>& t) {
  t.Field("_animator", &RigRenderer::_animator)
      .Field("_bodyColor", &RigRenderer::_bodyColor)
      .Field("_legColor", &RigRenderer::_legColor)
      .Field("_skinColor", &RigRenderer::_skinColor);
}

Animator* RigRenderer::GetAnimator() const {
  if (Animator* a = _animator.Get()) return a;
  return GetNode().GetComponent<Animator>();
}

void RigRenderer::Parts(std::array<Part, kBoneCount>& out) const {
  const Animator* animator = GetAnimator();
  const auto& shapes = PartShapes();
  for (int i = 0; i < kBoneCount; ++i) {
    const auto bone = static_cast<HumanBone>(i);
    const bool skin = bone == HumanBone::Head || bone == HumanBone::LeftHand || bone == HumanBone::RightHand;
    const bool leg = i >= BoneIndex(HumanBone::LeftUpperLeg);
    out[i].primitive = bone == HumanBone::Head ? Primitive::Sphere : Primitive::Capsule;
    out[i].color = skin ? _skinColor : leg ? _legColor : _bodyColor;
    out[i].world = (animator ? animator->BoneWorld()[i] : GetNode().LocalToWorld()) * shapes[i];
  }
}

}  // namespace sky

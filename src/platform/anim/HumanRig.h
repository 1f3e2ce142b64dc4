#pragma once
// The procedural humanoid rig: sixteen bones in a fixed hierarchy, in metres, with the figure's
// node at its feet (y up, z forward, x right). In the bind pose the figure stands upright with
// its arms hanging and every bone's rotation is the identity in model space, so a pose is just
// a rotation per bone relative to its parent plus an offset of the pelvis.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/Math.h"

namespace sky {

enum class HumanBone : std::uint8_t {
  Pelvis,
  Spine,
  Chest,
  Head,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
};

inline constexpr int kBoneCount = 16;
constexpr int BoneIndex(HumanBone b) { return static_cast<int>(b); }

struct BoneInfo {
  std::string_view name;
  /// Index of the parent bone, -1 for the pelvis.
  int parent;
  /// Where the bone's joint sits in its parent's frame (model space for the pelvis).
  Vec3 offset;
  /// The drawn segment, from the joint, in the bone's own frame.
  Vec3 tail;
  /// Thickness for drawing and for rough volumes.
  float radius;
};

/// A pose: each bone's rotation relative to its parent, and the pelvis offset from its bind
/// position in model space. Plain data, no allocations.
struct Pose {
  std::array<Quat, kBoneCount> rotation;
  Vec3 pelvis{0};
  /// The bind pose.
  static Pose Bind();
};

/// A bone's joint position and rotation in model space (the frame of the figure's node).
struct BoneTransform {
  Vec3 position{0};
  Quat rotation = kIdentity;
};
using ModelPose = std::array<BoneTransform, kBoneCount>;

namespace HumanRig {
const std::array<BoneInfo, kBoneCount>& Bones();
const BoneInfo& Bone(HumanBone b);

/// Forward kinematics: the model-space transform of every bone for `pose`.
void ComputeModel(const Pose& pose, ModelPose& out);

// Reference points of the bind pose, for template authors and for the IK defaults.
/// The ankles: where the foot IK goals pin the feet, and where the human below grips.
inline constexpr Vec3 kLeftFootPoint{-0.1f, 0.08f, 0.0f};
inline constexpr Vec3 kRightFootPoint{0.1f, 0.08f, 0.0f};
/// The shoulders, and how far the wrists reach above the feet with the arms straight up.
inline constexpr Vec3 kLeftShoulder{-0.19f, 1.49f, 0.0f};
inline constexpr Vec3 kRightShoulder{0.19f, 1.49f, 0.0f};
inline constexpr float kWristReach = 2.04f;
/// Height of the pelvis joint in the bind pose.
inline constexpr float kPelvisHeight = 1.0f;
}  // namespace HumanRig

}  // namespace sky

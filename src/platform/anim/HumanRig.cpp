#include "platform/anim/HumanRig.h"

#include "platform/anim/QuatOps.h"

namespace sky {
namespace {

constexpr int P = BoneIndex(HumanBone::Pelvis);
constexpr int C = BoneIndex(HumanBone::Chest);

// Parents always come before their children, so one pass in index order is enough for FK.
constexpr std::array<BoneInfo, kBoneCount> kBones{{
    {"Pelvis", -1, {0.0f, HumanRig::kPelvisHeight, 0.0f}, {0.0f, 0.12f, 0.0f}, 0.13f},
    {"Spine", P, {0.0f, 0.10f, 0.0f}, {0.0f, 0.20f, 0.0f}, 0.12f},
    {"Chest", BoneIndex(HumanBone::Spine), {0.0f, 0.20f, 0.0f}, {0.0f, 0.20f, 0.0f}, 0.15f},
    {"Head", C, {0.0f, 0.24f, 0.0f}, {0.0f, 0.22f, 0.0f}, 0.11f},
    {"LeftUpperArm", C, {-0.19f, 0.19f, 0.0f}, {0.0f, -0.29f, 0.0f}, 0.05f},
    {"LeftLowerArm", BoneIndex(HumanBone::LeftUpperArm), {0.0f, -0.29f, 0.0f}, {0.0f, -0.26f, 0.0f}, 0.045f},
    {"LeftHand", BoneIndex(HumanBone::LeftLowerArm), {0.0f, -0.26f, 0.0f}, {0.0f, -0.09f, 0.0f}, 0.04f},
    {"RightUpperArm", C, {0.19f, 0.19f, 0.0f}, {0.0f, -0.29f, 0.0f}, 0.05f},
    {"RightLowerArm", BoneIndex(HumanBone::RightUpperArm), {0.0f, -0.29f, 0.0f}, {0.0f, -0.26f, 0.0f}, 0.045f},
    {"RightHand", BoneIndex(HumanBone::RightLowerArm), {0.0f, -0.26f, 0.0f}, {0.0f, -0.09f, 0.0f}, 0.04f},
    {"LeftUpperLeg", P, {-0.10f, -0.04f, 0.0f}, {0.0f, -0.44f, 0.0f}, 0.07f},
    {"LeftLowerLeg", BoneIndex(HumanBone::LeftUpperLeg), {0.0f, -0.44f, 0.0f}, {0.0f, -0.44f, 0.0f}, 0.06f},
    {"LeftFoot", BoneIndex(HumanBone::LeftLowerLeg), {0.0f, -0.44f, 0.0f}, {0.0f, -0.04f, 0.15f}, 0.045f},
    {"RightUpperLeg", P, {0.10f, -0.04f, 0.0f}, {0.0f, -0.44f, 0.0f}, 0.07f},
    {"RightLowerLeg", BoneIndex(HumanBone::RightUpperLeg), {0.0f, -0.44f, 0.0f}, {0.0f, -0.44f, 0.0f}, 0.06f},
    {"RightFoot", BoneIndex(HumanBone::RightLowerLeg), {0.0f, -0.44f, 0.0f}, {0.0f, -0.04f, 0.15f}, 0.045f},
}};

}  // namespace

Pose Pose::Bind() {
  Pose p;
  p.rotation.fill(kIdentity);
  return p;
}

namespace HumanRig {

const std::array<BoneInfo, kBoneCount>& Bones() { return kBones; }
const BoneInfo& Bone(HumanBone b) { return kBones[BoneIndex(b)]; }

void ComputeModel(const Pose& pose, ModelPose& out) {
  out[0].position = kBones[0].offset + pose.pelvis;
  out[0].rotation = pose.rotation[0];
  for (int i = 1; i < kBoneCount; ++i) {
    const BoneTransform& parent = out[kBones[i].parent];
    out[i].position = parent.position + QuatRotate(parent.rotation, kBones[i].offset);
    out[i].rotation = QuatProduct(parent.rotation, pose.rotation[i]);
  }
}

}  // namespace HumanRig
}  // namespace sky

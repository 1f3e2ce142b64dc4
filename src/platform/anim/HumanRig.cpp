/*
 * Holds the bone table of the rig and turns a pose's parent-relative rotations into model-space
 * joints. The table is the single source of hierarchy and offsets for both the SSE2 and the scalar
 * path, which walk it once from the pelvis outwards, each bone building on its parent's finished
 * result.
 */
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

// The rotations have no default initializer, so they are filled here; the pelvis offset is already
// zero by its own default.
Pose Pose::Bind() {
  Pose p;
  p.rotation.fill(kIdentity);
  return p;
}

namespace HumanRig {

const std::array<BoneInfo, kBoneCount>& Bones() { return kBones; }
const BoneInfo& Bone(HumanBone b) { return kBones[BoneIndex(b)]; }

void ComputeModel(const Pose& pose, ModelPose& out) {
#if defined(__SSE2__)
  // The whole chain stays in registers and local arrays; out is written once per bone at the end.
  struct alignas(16) Lanes {
    float v[4];
  };
  // Offsets padded to four floats at compile time, since the aligned load needs 16-byte alignment
  // and reads a fourth lane.
  static constexpr std::array<Lanes, kBoneCount> kOffsets = [] {
    std::array<Lanes, kBoneCount> o{};
    for (int i = 0; i < kBoneCount; ++i) o[i] = {{kBones[i].offset.x, kBones[i].offset.y, kBones[i].offset.z, 0}};
    return o;
  }();
  __m128 position[kBoneCount], rotation[kBoneCount];
  // The pelvis has no parent, so its offset is added unrotated: turning the pelvis swings the
  // bones around its joint but never moves the joint itself.
  position[0] = _mm_add_ps(_mm_load_ps(kOffsets[0].v), quat4::Load(pose.pelvis));
  rotation[0] = quat4::Load(pose.rotation[0]);
  for (int i = 1; i < kBoneCount; ++i) {
    const int p = kBones[i].parent;
    // In the bind pose the left shoulder comes out at y = 1.0 + 0.10 + 0.20 + 0.19 = 1.49,
    // matching kLeftShoulder.
    position[i] = _mm_add_ps(position[p], quat4::Rotate(rotation[p], _mm_load_ps(kOffsets[i].v)));
    // The parent goes on the left, because the pose's rotation is expressed in the parent's frame;
    // swapping the factors would bend every joint about the wrong axes.
    rotation[i] = quat4::Product(rotation[p], quat4::Load(pose.rotation[i]));
  }
  for (int i = 0; i < kBoneCount; ++i) {
    quat4::Store(position[i], out[i].position);
    quat4::Store(rotation[i], out[i].rotation);
  }
#else
  out[0].position = kBones[0].offset + pose.pelvis;
  out[0].rotation = pose.rotation[0];
  for (int i = 1; i < kBoneCount; ++i) {
    // Reads an entry this same pass has already written, which holds only while each parent's
    // index is below its child's.
    const BoneTransform& parent = out[kBones[i].parent];
    out[i].position = parent.position + parent.rotation * kBones[i].offset;
    out[i].rotation = parent.rotation * pose.rotation[i];
  }
#endif
}

}  // namespace HumanRig
}  // namespace sky

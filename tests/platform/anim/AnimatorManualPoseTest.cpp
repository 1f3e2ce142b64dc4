#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/Animator.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// Pins the right hand to a world point during the IK pass.
class HandPin : public Component, public IAnimatorIK {
 public:
  Vec3 target{0};
  void OnAnimatorIK(Animator& a) override {
    a.SetIKPositionWeight(IKGoal::RightHand, 1);
    a.SetIKPosition(IKGoal::RightHand, target);
  }
};

class AnimatorManualPoseTest : public testing::Test {
 protected:
  Engine engine;
  Node& node = engine.scene.CreateNode("Human");
  Animator& anim = node.AddComponent<Animator>();
};

TEST_F(AnimatorManualPoseTest, WrittenPoseIsDrawnAndStatesStandStill) {
  anim.Play("RUN");
  anim.SetApplyRootMotion(true);
  anim.SetManualPose(true);
  Pose& pose = anim.ManualPose();
  pose = Pose::Bind();
  // A quarter turn of the left upper arm about x swings the elbow forward.
  pose.rotation[BoneIndex(HumanBone::LeftUpperArm)] = AngleAxis(-90, Vec3(1, 0, 0));
  engine.RunFrames(10);

  EXPECT_EQ(anim.StateTime(), 0);
  EXPECT_EQ(node.Position(), Vec3(0));  // no root motion either
  const Vec3 shoulder = anim.BonePosition(HumanBone::LeftUpperArm);
  const Vec3 elbow = anim.BonePosition(HumanBone::LeftLowerArm);
  EXPECT_NEAR(elbow.y, shoulder.y, 1e-4f);
  EXPECT_NEAR(elbow.z - shoulder.z, 0.29f, 1e-4f);
  // Untouched bones keep the bind pose: the right elbow hangs below its shoulder.
  EXPECT_NEAR(anim.BonePosition(HumanBone::RightLowerArm).y, anim.BonePosition(HumanBone::RightUpperArm).y - 0.29f,
              1e-4f);

  // Back to the states: the running pose replaces the written one, as a fresh animator has it.
  Animator& reference = engine.scene.CreateNode("Reference").AddComponent<Animator>();
  reference.SetEnabled(false);  // stepped by hand only
  reference.Play("RUN");
  reference.Update(1 / 60.0f);
  anim.SetManualPose(false);
  engine.Frame(1 / 60.0f);
  EXPECT_NEAR(anim.StateTime(), 1 / 60.0f, 1e-6f);
  for (int b = 0; b < kBoneCount; ++b)
    EXPECT_NEAR(std::abs(glm::dot(anim.LocalPose().rotation[b], reference.LocalPose().rotation[b])), 1, 1e-5f) << b;
}

TEST_F(AnimatorManualPoseTest, IKRunsOnTopAndLeavesTheWrittenPoseAlone) {
  auto& pin = node.AddComponent<HandPin>();
  node.SetPosition({2, 0, 3});
  anim.SetManualPose(true);
  anim.ManualPose() = Pose::Bind();
  // Within reach of the right shoulder, in front of it.
  pin.target = node.TransformPoint(HumanRig::kRightShoulder + Vec3(0, -0.2f, 0.35f));
  engine.RunFrames(2);

  const Vec3 hand = anim.BonePosition(HumanBone::RightHand);
  EXPECT_LT(glm::length(hand - pin.target), 1e-3f);
  for (const Quat& q : anim.LocalPose().rotation) EXPECT_EQ(q, kIdentity);
}

}  // namespace
}  // namespace sky

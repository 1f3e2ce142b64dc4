/*
 * Each case builds a chain of three joints, describes where the end should go in a TwoBoneGoal,
 * and lets SolveTwoBone rewrite the chain in place. The checks then measure the joints
 * geometrically, so they hold for whichever way the solver gets there. Positions, bone lengths,
 * bend direction and joint rotations are covered, with weights deciding how much of a goal
 * applies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/anim/TwoBoneIK.h"

namespace sky {
namespace {

// A straight arm hanging from a shoulder at the origin: upper 0.3, lower 0.25, slightly bent
// forward so the bend plane is defined.
TwoBoneChain Arm() {
  TwoBoneChain c;
  c.root = {0, 0, 0};
  c.mid = {0, -0.3f, 0};
  c.end = {0, -0.55f, 0.01f};
  c.rootRotation = c.midRotation = c.endRotation = kIdentity;
  return c;
}

// The angle between two rotations, in radians, whichever sign the quaternions have.
float Between(const Quat& a, const Quat& b) {
  // The rotation that takes a to b. Taking atan2 of its vector length and absolute w gives 0 to
  // pi, treats q and -q as one rotation, and stays accurate for tiny angles, where acos of w would
  // not.
  const Quat d = glm::inverse(a) * b;
  return 2 * std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::abs(d.w));
}

// These must match the bones in Arm(). Their sum, about 0.550, is the furthest the end can get
// from the root, and their difference, about 0.050, the nearest.
constexpr float kUpper = 0.3f;
const float kLower = glm::length(Vec3(0, -0.25f, 0.01f));

void ExpectLengthsKept(const TwoBoneChain& c) {
  EXPECT_NEAR(glm::length(c.mid - c.root), kUpper, 1e-4f);
  EXPECT_NEAR(glm::length(c.end - c.mid), kLower, 1e-4f);
}

TEST(TwoBoneIK, ReachesReachableGoalsWithinAMillimetre) {
  // Distances from the root run from about 0.12 to 0.5, inside the arm's range, so a miss can't be
  // blamed on the goal.
  const std::vector<Vec3> goals{{0.2f, -0.3f, 0.1f},   {0, 0.5f, 0},        {-0.4f, 0.1f, 0.2f},
                                {0.05f, -0.1f, 0.05f}, {0.3f, 0.3f, -0.2f}, {0, -0.5f, 0}};
  for (const Vec3& g : goals) {
    TwoBoneChain c = Arm();
    TwoBoneGoal goal;
    goal.position = g;
    goal.positionWeight = 1;
    SolveTwoBone(c, goal);
    EXPECT_LT(glm::length(c.end - g), 0.001f) << "goal " << g.x << "," << g.y << "," << g.z;
    ExpectLengthsKept(c);
  }
}

TEST(TwoBoneIK, PointsStraightAtAnUnreachableGoal) {
  for (const Vec3& g : {Vec3(2, 0, 0), Vec3(0, 3, 1), Vec3(-1, -1, -1)}) {
    TwoBoneChain c = Arm();
    TwoBoneGoal goal;
    goal.position = g;
    goal.positionWeight = 1;
    SolveTwoBone(c, goal);
    const Vec3 dir = glm::normalize(g);
    EXPECT_GT(glm::dot(glm::normalize(c.end - c.root), dir), 0.99999f);
    // Looser than the end's limit: 0.999 allows the elbow about 2.6 degrees off the line, 0.99999
    // allows the end about 0.26.
    EXPECT_GT(glm::dot(glm::normalize(c.mid - c.root), dir), 0.999f) << "the arm is straight";
    EXPECT_NEAR(glm::length(c.end - c.root), kUpper + kLower, 1e-3f);
  }
}

TEST(TwoBoneIK, WeightMovesTheEndThatFractionOfTheWay) {
  for (float w : {0.25f, 0.6f, 1.0f}) {
    TwoBoneChain c = Arm();
    const Vec3 start = c.end;
    const Vec3 g(0.25f, -0.2f, 0.15f);
    TwoBoneGoal goal;
    goal.position = g;
    goal.positionWeight = w;
    SolveTwoBone(c, goal);
    // The end lies on the straight line from start to goal: weight 0.25 expects (0.0625, -0.4625,
    // 0.045).
    EXPECT_LT(glm::length(c.end - (start + (g - start) * w)), 0.001f) << "weight " << w;
  }
}

TEST(TwoBoneIK, ElbowBendsTowardItsHint) {
  // Goal close to the shoulder so the arm must bend; the bend plane follows the hint.
  const Vec3 g(0, -0.3f, 0);
  for (const Vec3& hint : {Vec3(1, -0.15f, 0), Vec3(-1, -0.15f, 0), Vec3(0, -0.15f, 1), Vec3(0, -0.15f, -1)}) {
    TwoBoneChain c = Arm();
    TwoBoneGoal goal;
    goal.position = g;
    goal.positionWeight = 1;
    goal.hint = hint;
    goal.hintWeight = 1;
    SolveTwoBone(c, goal);
    const Vec3 axis = glm::normalize(g);
    // Removing the part along the root-to-goal axis leaves only the sideways direction, which is
    // what a hint can steer. The hint (1, -0.15, 0) becomes (1, 0, 0).
    const Vec3 elbowOff = (c.mid - c.root) - axis * glm::dot(c.mid - c.root, axis);
    const Vec3 hintOff = hint - axis * glm::dot(hint, axis);
    EXPECT_GT(glm::dot(glm::normalize(elbowOff), glm::normalize(hintOff)), 0.999f);
    EXPECT_LT(glm::length(c.end - g), 0.001f);
  }
}

TEST(TwoBoneIK, StraightLimbWithoutHintUsesItsDefaultBend) {
  TwoBoneChain c;
  c.root = {0, 0, 0};
  c.mid = {0, -0.3f, 0};
  c.end = {0, -0.6f, 0};
  c.rootRotation = c.midRotation = c.endRotation = kIdentity;
  TwoBoneGoal goal;
  goal.position = {0, -0.4f, 0};
  goal.positionWeight = 1;
  // All three joints are in line, so they define no bend plane and the direction has to come from
  // here.
  goal.defaultBend = {0, 0, 1};
  SolveTwoBone(c, goal);
  EXPECT_LT(glm::length(c.end - goal.position), 0.001f);
  // Two 0.3 bones spanning 0.4 put the knee sqrt(0.09 - 0.04), about 0.22, off the line; the sign
  // shows the side.
  EXPECT_GT(c.mid.z, 0.1f) << "knee forward";
}

TEST(TwoBoneIK, RotationsFollowTheJointsAndTheEndRotationBlends) {
  TwoBoneGoal goal;
  goal.position = {0.3f, -0.2f, 0.2f};
  goal.positionWeight = 1;
  goal.rotation = AngleAxis(90, {1, 0, 0});
  TwoBoneChain carried = Arm();
  SolveTwoBone(carried, goal);  // rotation weight 0: the hand is only carried by the arm
  // A bone drawn along its rotation from its joint still ends at the next joint.
  EXPECT_LT(glm::length(carried.root + carried.rootRotation * Vec3(0, -0.3f, 0) - carried.mid), 1e-4f);
  // Arm() starts with identity rotations, so its initial joint offsets are also the bones' local
  // vectors.
  EXPECT_LT(glm::length(carried.mid + carried.midRotation * Vec3(0, -0.25f, 0.01f) - carried.end), 1e-4f);

  goal.rotationWeight = 0.5f;
  TwoBoneChain c = Arm();
  SolveTwoBone(c, goal);
  const float full = Between(carried.endRotation, goal.rotation);
  // With a tiny angle the half-way checks below would pass whatever the blend did.
  ASSERT_GT(full, 0.1f);
  EXPECT_NEAR(Between(c.endRotation, goal.rotation), full * 0.5f, 0.01f);
  // Half the angle from both ends puts the result on the shortest arc between them.
  EXPECT_NEAR(Between(c.endRotation, carried.endRotation), full * 0.5f, 0.01f);
}

}  // namespace
}  // namespace sky

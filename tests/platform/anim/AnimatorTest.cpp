/*
 * Tests the animator by itself: choosing states, fading between them, speed, root motion, the
 * sampled poses and the IK pass. Some tests call Update by hand for exact time steps, while others
 * run engine frames to check the order of component updates, animation and IK. Expected poses come
 * from sampling a state directly and comparing bone by bone. IK goals are set through callback
 * components, which the animator calls in each pass. The IK fixture freezes the animation, so any
 * difference between two frames comes from the goals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// Degrees between two rotations; atan2 keeps it exact near zero, where acos is not.
float AngleBetween(const Quat& a, const Quat& b) {
  // The absolute value of w folds q and -q together, which are the same rotation, so the result
  // lies between 0 and 180 degrees.
  const Quat d = glm::inverse(a) * b;
  return glm::degrees(2 * std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

// Takes the worst bone rather than a sum or mean, so one wrong joint can't hide among many right
// ones.
float MaxBoneAngle(const Pose& a, const Pose& b) {
  float m = 0;
  for (int i = 0; i < kBoneCount; ++i) m = std::max(m, AngleBetween(a.rotation[i], b.rotation[i]));
  return m;
}

// The pelvis offset is compared separately because bone rotations say nothing about where the body
// is.
bool SamePose(const Pose& a, const Pose& b) {
  return MaxBoneAngle(a, b) < 0.05f && glm::length(a.pelvis - b.pelvis) < 1e-4f;
}

// Sets IK goals through a callback, like a game IK component would.
class GoalSetter : public Component, public IAnimatorIK {
 public:
  std::function<void(Animator&)> onIK;
  int calls = 0;
  void OnAnimatorIK(Animator& a) override {
    // Counted before the callback is looked at, so a test can leave onIK empty and still see
    // whether the pass reached this handler.
    ++calls;
    if (onIK) onIK(a);
  }
};

// Requests a state from its per-frame step, on a given frame.
class Requester : public Component {
 public:
  Animator* animator = nullptr;
  std::string state;
  int onFrame = 0;
  int frame = 0;
  void Update() override {
    // The counter goes up first, so frames count from 1 and the default onFrame of 0 never
    // matches. Testing for equality makes a single request; repeating Play would restart the state
    // in each frame.
    if (++frame == onFrame) animator->Play(state);
  }
};

// Members are initialised in the order declared, and each is made from the one before it: the
// engine, its node, then the animator on that node. Keep that order.
class AnimatorTest : public testing::Test {
 protected:
  Engine engine;
  Node& node = engine.scene.CreateNode("Human");
  Animator& anim = node.AddComponent<Animator>();
};

TEST_F(AnimatorTest, StartsInTheDefaultStateWithValidBones) {
  EXPECT_EQ(anim.CurrentStateName(), "HANG_IDLE");
  ASSERT_TRUE(anim.SetController("Enemy"));
  EXPECT_EQ(anim.CurrentStateName(), "ENEMY_IDLE");
  // The bind pose stands on the node: pelvis about a metre up, feet near the ground.
  node.SetPosition({5, 0, 0});
  // A step of zero brings the bones to the node's new place without moving the state's time on.
  anim.Update(0);
  EXPECT_NEAR(anim.BonePosition(HumanBone::Head).x, 5, 0.3f);
  EXPECT_GT(anim.BonePosition(HumanBone::Head).y, 1.2f);
  EXPECT_LT(anim.BonePosition(HumanBone::LeftFoot).y, 0.3f);
  EXPECT_TRUE(anim.IsHumanoid());

  // The chest's set only keeps its state for the lid; it has no figure.
  ASSERT_TRUE(anim.SetController("Chest"));
  EXPECT_FALSE(anim.IsHumanoid());
  EXPECT_EQ(anim.CurrentStateName(), "Close");
  anim.Play("Open");
  EXPECT_EQ(anim.CurrentStateName(), "Open");
}

TEST_F(AnimatorTest, UnknownControllerOrStateIsReportedAndChangesNothing) {
  LogCapture log;
  EXPECT_FALSE(anim.SetController("Robot"));
  EXPECT_EQ(log.Count(LogLevel::Error, "unknown controller \"Robot\""), 1);
  EXPECT_EQ(anim.Controller()->name, "Human");

  // RUN is not the default state, so a bad request that fell back to the default would be caught
  // below.
  anim.Play("RUN");
  anim.Play("SWIM");
  anim.CrossFade("FLY", 0.1f);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no state \"SWIM\""), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no state \"FLY\""), 1);
  EXPECT_EQ(anim.CurrentStateName(), "RUN");
  EXPECT_FALSE(anim.IsInTransition());
}

TEST_F(AnimatorTest, CrossFadeLastsItsShareOfTheTargetStateLength) {
  // Every state of both sets: 0.1 means a tenth of the target's length, not seconds.
  for (const char* set : {"Human", "Enemy"}) {
    ASSERT_TRUE(anim.SetController(set));
    for (const AnimState& s : anim.Controller()->states) {
      // A fade into the state already playing starts no transition, so the source must differ from
      // the target: the first state, or the second when the target is the first.
      const std::string from = s.name == anim.Controller()->states[0].name ? anim.Controller()->states[1].name
                                                                           : anim.Controller()->states[0].name;
      anim.Play(from);
      anim.Update(0.3f);
      anim.CrossFade(s.name, 0.1f);
      EXPECT_EQ(anim.CurrentStateName(), s.name);
      // For a state of 2 s the fade lasts 0.2 s. This step takes 0.198 s, a weight of 0.99, and
      // the next adds 0.004 s and passes the end.
      anim.Update(0.099f * s.length);
      EXPECT_TRUE(anim.IsInTransition()) << s.name;
      EXPECT_NEAR(anim.TransitionWeight(), 0.99f, 1e-3f) << s.name;
      anim.Update(0.002f * s.length);
      EXPECT_FALSE(anim.IsInTransition()) << s.name;
    }
  }
}

TEST_F(AnimatorTest, CrossFadeIntoATwoSecondStateBlendsForPointTwoSeconds) {
  ASSERT_TRUE(anim.SetController("Enemy"));
  anim.Play("ENEMY_CATCH");
  anim.Update(0.4f);
  const Pose before = anim.LocalPose();
  anim.CrossFade("ENEMY_IDLE", 0.1f);
  anim.Update(0);
  EXPECT_TRUE(SamePose(anim.LocalPose(), before)) << "the fade starts from the pose on screen";

  // Half of the 0.2 s fade gives a weight of 0.5. The incoming state's own time runs during the
  // fade, so its pose is sampled at 0.1 s and not at 0.
  anim.Update(0.1f);
  EXPECT_NEAR(anim.TransitionWeight(), 0.5f, 1e-4f);
  Pose target;
  anim.Controller()->states[anim.Controller()->Find("ENEMY_IDLE")].Sample(0.1f, target);
  EXPECT_FALSE(SamePose(anim.LocalPose(), target));
  EXPECT_FALSE(SamePose(anim.LocalPose(), before));

  // That makes 0.19 s, just inside the fade; the next step reaches 0.21 s and ends it.
  anim.Update(0.09f);
  EXPECT_TRUE(anim.IsInTransition());
  anim.Update(0.02f);
  EXPECT_FALSE(anim.IsInTransition());
  anim.Controller()->states[anim.Controller()->Find("ENEMY_IDLE")].Sample(anim.StateTime(), target);
  EXPECT_TRUE(SamePose(anim.LocalPose(), target)) << "after the fade the state plays alone";

  // In frames of 1/60 s: twelve frames.
  anim.Play("ENEMY_CATCH");
  anim.CrossFade("ENEMY_IDLE", 0.1f);
  // Eleven frames are about 0.183 s and twelve are 0.2 s, so the fade has to end on the twelfth
  // frame without rounding costing one more.
  engine.RunFrames(11);
  EXPECT_TRUE(anim.IsInTransition());
  engine.RunFrames(1);
  EXPECT_FALSE(anim.IsInTransition());
}

TEST_F(AnimatorTest, CrossFadeIntoTheCurrentStateKeepsItPlayingWhilePlayRestartsIt) {
  anim.CrossFade("RUN", 0.1f);
  anim.Update(0.3f);
  // Asking again for the playing state must neither reset its 0.3 s nor begin a new fade, so game
  // code may repeat the request.
  anim.CrossFade("RUN", 0.1f);
  EXPECT_NEAR(anim.StateTime(), 0.3f, 1e-5f);
  EXPECT_FALSE(anim.IsInTransition());
  anim.Play("RUN");
  EXPECT_EQ(anim.StateTime(), 0);
  // Zero-length fades switch at once.
  anim.CrossFade("FALL", 0);
  EXPECT_EQ(anim.CurrentStateName(), "FALL");
  EXPECT_FALSE(anim.IsInTransition());
}

TEST_F(AnimatorTest, ImmediateSwitchShowsTheNewPoseInTheSameFrame) {
  auto& req = engine.scene.CreateNode("driver").AddComponent<Requester>();
  req.animator = &anim;
  req.state = "DANCE";
  req.onFrame = 3;
  engine.RunFrames(2);
  // A copy of the left hand's matrix while the old state plays, kept to show that the world
  // matrices are refreshed too and not just the local pose.
  const Mat4 headBefore = anim.BoneWorld()[BoneIndex(HumanBone::LeftHand)];
  engine.Frame(1 / 60.0f);
  EXPECT_EQ(anim.CurrentStateName(), "DANCE");
  EXPECT_FALSE(anim.IsInTransition());
  Pose dance;
  // The new state is already one frame old. The request came from a component's Update, so the
  // animator has to take its step after the component updates and count the whole frame.
  anim.Controller()->states[anim.Controller()->Find("DANCE")].Sample(1 / 60.0f, dance);
  EXPECT_TRUE(SamePose(anim.LocalPose(), dance));
  EXPECT_NE(anim.BoneWorld()[BoneIndex(HumanBone::LeftHand)], headBefore);
}

TEST_F(AnimatorTest, SpeedScalesTimeAndZeroFreezesThePose) {
  anim.Play("DANCE");
  anim.SetSpeed(2);
  engine.RunFrames(15);
  // Fifteen frames are 0.25 s, doubled by the speed.
  EXPECT_NEAR(anim.StateTime(), 0.5f, 1e-4f);

  anim.SetSpeed(0);
  const Pose frozen = anim.LocalPose();
  const float time = anim.StateTime();
  engine.RunFrames(30);
  EXPECT_EQ(anim.StateTime(), time);
  EXPECT_TRUE(SamePose(anim.LocalPose(), frozen));
  // The frozen figure still travels with its node.
  node.SetPosition({0, 3, 0});
  engine.Frame(1 / 60.0f);
  // Taking away the pelvis height in model space leaves what the node adds, which is its y of 3.
  EXPECT_NEAR(anim.BonePosition(HumanBone::Pelvis).y - anim.ModelSpace()[0].position.y, 3, 1e-4f);
}

TEST_F(AnimatorTest, TimeScaleZeroFreezesLikeSpeedZero) {
  anim.Play("RUN");
  engine.RunFrames(3);
  const float time = anim.StateTime();
  engine.time.SetTimeScale(0);
  engine.RunFrames(10);
  EXPECT_EQ(anim.StateTime(), time);
}

// The yaw is in degrees, and expected is the node's shift in world space over one whole flip. The
// flip travels 1.2 along the figure's own z, so at yaw 90 the shift comes out along x.
struct RootCase {
  bool rootMotion;
  float yaw;
  Vec3 expected;
};

TEST_F(AnimatorTest, FlipRootMotionMovesTheNodeOnlyWhileOn) {
  const RootCase cases[] = {
      {false, 0, {0, 0, 0}},
      {true, 0, {0, 0, 1.2f}},
      {true, 90, {1.2f, 0, 0}},
  };
  for (const RootCase& c : cases) {
    node.SetPosition({0, 5, 0});
    node.SetEulerAngles({0, c.yaw, 0});
    anim.SetApplyRootMotion(c.rootMotion);
    anim.Play("HANG_IDLE");
    anim.Update(0.2f);
    anim.CrossFade("FLIP", 0.1f);
    // Halfway the figure is upside down about its x axis when the root moves it.
    for (int i = 0; i < 30; ++i) anim.Update(1 / 60.0f);
    // The angle between the node and its starting attitude. It grows only when the root's turn is
    // passed to the node; without root motion the node must not tilt at all.
    const float pitch = AngleBetween(node.Rotation(), EulerToQuat({0, c.yaw, 0}));
    if (c.rootMotion)
      EXPECT_GT(pitch, 120) << "yaw " << c.yaw;
    else
      EXPECT_LT(pitch, 1e-3f);
    // Seventy frames in all, about 1.17 s, by which the flip must have delivered its full travel.
    // A turn of 360 degrees measures as 0 again.
    for (int i = 0; i < 40; ++i) anim.Update(1 / 60.0f);
    EXPECT_LT(glm::length(node.Position() - (Vec3(0, 5, 0) + c.expected)), 1e-3f)
        << "root motion " << c.rootMotion << " yaw " << c.yaw;
    EXPECT_LT(AngleBetween(node.Rotation(), EulerToQuat({0, c.yaw, 0})), 0.1f) << "a whole turn";
  }
}

TEST_F(AnimatorTest, SwitchingRootMotionOffStopsTheNode) {
  anim.SetApplyRootMotion(true);
  anim.Play("FLIP");
  for (int i = 0; i < 20; ++i) anim.Update(1 / 60.0f);
  const Vec3 at = node.Position();
  EXPECT_GT(glm::length(at), 0.1f);
  anim.SetApplyRootMotion(false);
  for (int i = 0; i < 60; ++i) anim.Update(1 / 60.0f);
  // Exact, since FLIP is still the current state and the smallest leftover root step would move
  // the node.
  EXPECT_EQ(node.Position(), at);
}

TEST_F(AnimatorTest, EveryStateIsSmoothAndLoopsWithoutAJump) {
  for (const char* set : {"Human", "Enemy"}) {
    const AnimatorController* c = AnimControllers::Find(set);
    ASSERT_NE(c, nullptr);
    for (const AnimState& s : c->states) {
      Pose prev, cur;
      s.Sample(0, prev);
      // Counting i up to steps spreads the samples so that the last one falls on the full length,
      // whatever fraction the cast cut off.
      const int steps = static_cast<int>(s.length * 240);
      for (int i = 1; i <= steps; ++i) {
        s.Sample(s.length * i / steps, cur);
        for (const Quat& q : cur.rotation) {
          ASSERT_TRUE(std::isfinite(q.w) && std::isfinite(q.x)) << s.name;
          // The rotations must stay unit quaternions, or the angles measured from them and the
          // bones turned by them would be off.
          ASSERT_NEAR(glm::length(q), 1, 1e-4f) << s.name;
        }
        // At 240 samples per second nothing turns faster than 2000 degrees per second.
        ASSERT_LT(MaxBoneAngle(prev, cur), 2000.0f / 240) << s.name << " at " << s.length * i / steps;
        ASSERT_LT(glm::length(cur.pelvis), 1.0f) << s.name;
        prev = cur;
      }
      if (s.loop) {
        Pose end, start;
        // Taken just short of the end, because a time equal to the length could already count as
        // the start of the next cycle and the start would be compared with itself.
        s.Sample(s.length - 1e-4f, end);
        s.Sample(0, start);
        EXPECT_LT(MaxBoneAngle(end, start), 0.5f) << s.name << " wraps smoothly";
      }
    }
  }
}

TEST_F(AnimatorTest, EveryRequestIsTraced) {
  engine.trace.Capture();
  anim.CrossFade("RUN", 0.1f);
  anim.Play("DANCE");
  // No such state exists, yet the request must still leave a record: the trace holds what was
  // asked for, not what was played.
  anim.Play("NOPE");
  const auto lines = engine.trace.RecordsOfType("anim");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].Has({{"node", "Human"}, {"state", "RUN"}, {"fade", 0.1f}})) << lines[0];
  EXPECT_TRUE(lines[1].Has({{"state", "DANCE"}, {"fade", 0}})) << lines[1];
  EXPECT_EQ(lines[2].Str("state"), "NOPE");
}

TEST_F(AnimatorTest, BoolParameters) {
  // A parameter that was never set reads as false, and setting another name must not disturb this
  // one.
  EXPECT_FALSE(anim.GetBool("Open"));
  anim.SetBool("Open", true);
  anim.SetBool("Other", false);
  EXPECT_TRUE(anim.GetBool("Open"));
  anim.SetBool("Open", false);
  EXPECT_FALSE(anim.GetBool("Open"));
}

// The goal setter sits on the animator's own node, where it is called without being registered. It
// is declared here, after the base fixture's members, so the node exists when it is added.
class AnimatorIKTest : public AnimatorTest {
 protected:
  void SetUp() override {
    anim.Play("HANG_IDLE");
    anim.SetSpeed(0);  // a fixed pose, so FK and IK results compare frame to frame
  }
  // Gives the left wrist as the animation alone places it, by running one frame with the handler
  // off. The handler is back on before the return but acts from the next frame. The result can
  // serve as a baseline only while the speed stays 0.
  Vec3 FkWrist() {
    ik.SetEnabled(false);
    engine.Frame(1 / 60.0f);
    ik.SetEnabled(true);
    return anim.BonePosition(HumanBone::LeftHand);
  }
  GoalSetter& ik = node.AddComponent<GoalSetter>();
};

TEST_F(AnimatorIKTest, HandReachesAWorldGoalWhateverTheNodeTransform) {
  struct Case {
    Vec3 position, euler, scale;
  };
  const Case cases[] = {{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                        {{3, -2, 7}, {0, 90, 0}, {1, 1, 1}},
                        {{1, 4, 0}, {20, 45, 10}, {0.5f, 0.5f, 0.5f}}};
  for (const Case& c : cases) {
    node.SetPosition(c.position);
    node.SetEulerAngles(c.euler);
    node.SetLocalScale(c.scale);
    const Vec3 shoulder = node.TransformPoint(HumanRig::kLeftShoulder);
    // The goal is about 0.37 from the shoulder in model units. Multiplying by the scale keeps it
    // within reach of the half-size figure, whose arm is half as long.
    const Vec3 goal = shoulder + node.Rotation() * Vec3(-0.2f, 0.1f, 0.3f) * c.scale.x;
    // The callback refers to this round's goal, so it has to be replaced before the next round
    // runs a frame.
    ik.onIK = [&](Animator& a) {
      a.SetIKPositionWeight(IKGoal::LeftHand, 1);
      a.SetIKPosition(IKGoal::LeftHand, goal);
    };
    engine.Frame(1 / 60.0f);
    EXPECT_LT(glm::length(anim.BonePosition(HumanBone::LeftHand) - goal), 0.001f) << c.position.x;
  }
}

TEST_F(AnimatorIKTest, WeightPointSixMovesTheHandSixtyPercentOfTheWay) {
  const Vec3 fk = FkWrist();
  // At weight 0.6 the hand should move (0.09, -0.18, 0.12) of this (0.15, -0.3, 0.2) offset.
  const Vec3 goal = fk + Vec3(0.15f, -0.3f, 0.2f);
  ik.onIK = [&](Animator& a) {
    a.SetIKPositionWeight(IKGoal::LeftHand, 0.6f);
    a.SetIKPosition(IKGoal::LeftHand, goal);
  };
  engine.Frame(1 / 60.0f);
  EXPECT_LT(glm::length(anim.BonePosition(HumanBone::LeftHand) - (fk + (goal - fk) * 0.6f)), 0.001f);
}

TEST_F(AnimatorIKTest, WeightsLastOnlyForThePassThatSetsThem) {
  const Vec3 fk = FkWrist();
  bool set = true;
  ik.onIK = [&](Animator& a) {
    // Returns without clearing anything, so the hand goes back only if the animator itself drops
    // the weights between passes.
    if (!set) return;
    a.SetIKPositionWeight(IKGoal::LeftHand, 1);
    a.SetIKPosition(IKGoal::LeftHand, fk + Vec3(0, -0.2f, 0.2f));
  };
  engine.Frame(1 / 60.0f);
  EXPECT_GT(glm::length(anim.BonePosition(HumanBone::LeftHand) - fk), 0.1f);
  set = false;
  engine.Frame(1 / 60.0f);
  EXPECT_LT(glm::length(anim.BonePosition(HumanBone::LeftHand) - fk), 1e-4f);
  EXPECT_EQ(anim.GetIKPositionWeight(IKGoal::LeftHand), 0);
}

TEST_F(AnimatorIKTest, ElbowBendsTowardItsHint) {
  const Vec3 shoulder = HumanRig::kLeftShoulder;
  for (float side : {-1.0f, 1.0f}) {
    ik.onIK = [&](Animator& a) {
      a.SetIKPositionWeight(IKGoal::LeftHand, 1);
      // A goal straight above the shoulder and nearer than a stretched arm forces the elbow to
      // bend but leaves open to which side. The hint, in front or behind in z, decides that.
      a.SetIKPosition(IKGoal::LeftHand, shoulder + Vec3(0, 0.35f, 0));
      a.SetIKHintPositionWeight(IKHint::LeftElbow, 1);
      a.SetIKHintPosition(IKHint::LeftElbow, shoulder + Vec3(0, 0.2f, side));
    };
    engine.Frame(1 / 60.0f);
    const Vec3 elbow = anim.BonePosition(HumanBone::LeftLowerArm);
    // Multiplying by side turns both cases into the same check: the elbow must lie more than 0.1
    // towards the hint.
    EXPECT_GT((elbow.z - shoulder.z) * side, 0.1f) << "side " << side;
  }
}

TEST_F(AnimatorIKTest, FootGoalPinsPositionAndRotation) {
  const Vec3 point = HumanRig::kLeftFootPoint + Vec3(0.05f, 0.2f, 0.1f);
  const Quat turn = EulerToQuat({0, 30, 0});
  ik.onIK = [&](Animator& a) {
    a.SetIKPositionWeight(IKGoal::LeftFoot, 1);
    // Rotation has a weight of its own; the position weight alone would not ask for the foot to be
    // turned.
    a.SetIKRotationWeight(IKGoal::LeftFoot, 1);
    a.SetIKPosition(IKGoal::LeftFoot, point);
    a.SetIKRotation(IKGoal::LeftFoot, turn);
  };
  engine.Frame(1 / 60.0f);
  EXPECT_LT(glm::length(anim.BonePosition(HumanBone::LeftFoot) - point), 0.001f);
  EXPECT_LT(AngleBetween(anim.BoneRotation(HumanBone::LeftFoot), turn), 0.01f);
}

TEST_F(AnimatorIKTest, FeetPinnedToTheFootPointsStayWithinReachInEveryPinnedState) {
  // The states played while a figure's feet are pinned to its fixed foot points (the grips of
  // the one below): the legs must reach them through the whole cycle.
  ik.onIK = [](Animator& a) {
    a.SetIKPositionWeight(IKGoal::LeftFoot, 1);
    a.SetIKPositionWeight(IKGoal::RightFoot, 1);
    a.SetIKPosition(IKGoal::LeftFoot, HumanRig::kLeftFootPoint);
    a.SetIKPosition(IKGoal::RightFoot, HumanRig::kRightFootPoint);
  };
  // Undoes the freeze from SetUp, as the legs have to be tried through the moving cycle. The node
  // stays at the origin unturned, so the model-space foot points serve as world goals.
  anim.SetSpeed(1);
  for (const char* state : {"HANG_IDLE_MOVER", "HANG_IDLE", "MOVE_LEFT", "MOVE_RIGHT", "WOB"}) {
    anim.Play(state);
    const AnimState& s = anim.Controller()->states[anim.Controller()->Find(state)];
    // Forty steps of a fortieth of the length cover one whole cycle of the state.
    for (int i = 0; i < 40; ++i) {
      anim.Update(s.length / 40);
      EXPECT_LT(glm::length(anim.BonePosition(HumanBone::LeftFoot) - HumanRig::kLeftFootPoint), 0.001f)
          << state << " at " << anim.NormalizedTime();
      EXPECT_LT(glm::length(anim.BonePosition(HumanBone::RightFoot) - HumanRig::kRightFootPoint), 0.001f)
          << state << " at " << anim.NormalizedTime();
    }
  }
}

TEST_F(AnimatorIKTest, HandlersElsewhereAreCalledUntilDestroyedAndDisabledOnesAreSkipped) {
  Node& far = engine.scene.CreateNode("far");
  auto& remote = far.AddComponent<GoalSetter>();
  // A handler on another node has to be added by hand. Adding it twice must count once: two frames
  // give two calls, not four.
  anim.AddIKHandler(remote);
  anim.AddIKHandler(remote);
  engine.RunFrames(2);
  EXPECT_EQ(remote.calls, 2);
  EXPECT_EQ(ik.calls, 2);
  ik.SetEnabled(false);
  engine.RunFrames(1);
  EXPECT_EQ(ik.calls, 2);
  // The handler is not removed first, so the animator has to drop it by itself. The reference
  // remote must not be used after this.
  engine.scene.Destroy(far);
  engine.RunFrames(2);  // no call into the destroyed handler, no crash
}

TEST_F(AnimatorTest, InactiveOrDisabledAnimatorsDoNotAdvance) {
  anim.Play("RUN");
  engine.RunFrames(3);
  const float time = anim.StateTime();
  // An inactive node and a disabled component are tried in turn. Either one stops the time, and it
  // goes on from where it stood.
  node.SetActive(false);
  engine.RunFrames(5);
  EXPECT_EQ(anim.StateTime(), time);
  node.SetActive(true);
  anim.SetEnabled(false);
  engine.RunFrames(5);
  EXPECT_EQ(anim.StateTime(), time);
  anim.SetEnabled(true);
  engine.RunFrames(1);
  EXPECT_GT(anim.StateTime(), time);
}

// The pose and its IK solve wait for the first read. Whatever happens between the step and that
// read (a state request, a goal set outside the pass, the goal's node moving) must not change what
// it reads: a figure read late reads, bit for bit, what a twin read right after each step did.
TEST_F(AnimatorTest, APoseReadLateIsThePoseOfItsStep) {
  Node& target = engine.scene.CreateNode("Target");
  target.SetPosition(HumanRig::kLeftShoulder + Vec3(-0.2f, 0.1f, 0.3f));
  // Both figures aim at the one target node, which lies within reach of the left shoulder, and
  // read its position during their IK pass.
  auto reach = [&](Animator& a) {
    a.SetIKPositionWeight(IKGoal::LeftHand, 1);
    a.SetIKPosition(IKGoal::LeftHand, target.Position());
  };
  node.AddComponent<GoalSetter>().onIK = reach;
  Node& twinNode = engine.scene.CreateNode("Twin");
  Animator& late = twinNode.AddComponent<Animator>();
  twinNode.AddComponent<GoalSetter>().onIK = reach;
  struct Between {
    int frame;
    std::function<void(Animator&)> request;
  };
  // The list covers a switch, a fade, goals set outside the pass and a state that doesn't exist.
  // None of them may leak into the pose of the frame just stepped.
  const Between requests[] = {
      {3, [](Animator& a) { a.Play("RUN"); }},
      {8, [](Animator& a) { a.CrossFade("HANG_IDLE", 0.5f); }},
      {12, [](Animator& a) { a.SetIKPosition(IKGoal::LeftHand, Vec3(5, 5, 5)); }},
      {13, [](Animator& a) { a.SetIKPositionWeight(IKGoal::RightHand, 1); }},
      {20, [](Animator& a) { a.CrossFade("FLY", 0.2f); }},
  };
  for (int f = 1; f <= 30; ++f) {
    engine.Frame(1 / 60.0f);
    // These copies are the early read, taken before anything changes. The twin is first read in
    // the loop further down.
    const ModelPose model = anim.ModelSpace();
    const Pose local = anim.LocalPose();
    // The target moves between the two reads, so the twin's late solve must use the goal as it was
    // given in the pass.
    target.SetPosition(target.Position() + Vec3(0.02f, 0, 0));
    for (const Between& b : requests)
      if (b.frame == f) {
        // Both figures get the request, so they stay in step in the frames that follow and differ
        // only in when they are read.
        b.request(anim);
        b.request(late);
      }
    for (int i = 0; i < kBoneCount; ++i) {
      EXPECT_EQ(late.ModelSpace()[i].position, model[i].position) << "frame " << f << " bone " << i;
      EXPECT_EQ(late.ModelSpace()[i].rotation, model[i].rotation) << "frame " << f << " bone " << i;
      EXPECT_EQ(late.LocalPose().rotation[i], local.rotation[i]) << "frame " << f << " bone " << i;
    }
  }
}

TEST_F(AnimatorTest, DestroyedAnimatorsLeaveTheService) {
  auto& sys = engine.Get<AnimationSystem>();
  Node& other = engine.scene.CreateNode("other");
  other.AddComponent<Animator>();
  // The fixture's own animator is the other one counted.
  EXPECT_EQ(sys.Count(), 2u);
  engine.scene.Destroy(other);
  engine.RunFrames(2);
  EXPECT_EQ(sys.Count(), 1u);
}

}  // namespace
}  // namespace sky

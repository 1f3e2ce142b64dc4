/*
 * Checks how a human is placed on two grip nodes, which motions it requests, how its hands and
 * feet are aimed, and how it dies or lets go. The fixture puts one human under a moved and turned
 * parent beside two uneven grips, then clears the trace so that each test reads only its own
 * requests. A table runs the three ways of attaching through one parameterised test. Placement and
 * the stored grips and flags can be read straight after a call, while the animator's goals and
 * weights are read after a Step, which runs the IK pass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "player/Human.h"
#include "player/PlayerTestKit.h"

namespace sky {
namespace {

using test::Near;

// The angle between two rotations in degrees. The absolute value is needed because q and -q are
// the same rotation, and the cap at 1 keeps rounding from pushing acos out of its domain into NaN.
// A dot product of 0.7071 gives 45 degrees, doubled to 90.
float QuatAngle(const Quat& a, const Quat& b) {
  return glm::degrees(2 * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
}

class HumanTest : public test::PlayerTest {
 protected:
  // The node members below have initialisers, so they exist before this body runs and can be
  // placed here. The human is spawned last, once its parent stands where the tests expect it.
  HumanTest() {
    parent.SetPosition({1, 2, 3});
    // A quarter turn makes an offset in the parent's frame differ from the same offset in world
    // axes, so mixing up the two frames fails the placement tests.
    parent.SetEulerAngles({0, 90, 0});
    // The grips differ in all three coordinates. Their midpoint is (0, 5.2, 1.1), which is neither
    // grip, so placing the human on just one of them would be noticed.
    left.SetPosition({-0.5f, 5, 1});
    right.SetPosition({0.5f, 5.4f, 1.2f});
    human = &SpawnHuman("Man", &parent);
    ClearTrace();
  }
  Node& parent = engine.scene.CreateNode("Parent");
  Node& left = engine.scene.CreateNode("Left");
  Node& right = engine.scene.CreateNode("Right");
  Human* human = nullptr;
};

enum class Attach { Hold, Idle, Ride };

struct AttachCase {
  const char* name;
  Attach op;
  int kind;  // HoldType for Hold and Idle, RideType for Ride
  bool handIK;
  bool footIK;
  // The accessor that returns the offset expected for this case. It is called on the fixture's
  // human, so the table doesn't repeat the offsets as numbers.
  const Vec3& (Human::*offset)() const;
  // The states requested by the attach call; an empty string means that none may be requested.
  const char* states;
  HoldType stored;
};

// Holding the bar requests HANG_IDLE_MOVER with or without hand IK. The other ways of attaching
// request HANG_IDLE, and only when hand IK is on. Both kinds of ride store the Virtical grip.
const AttachCase kAttachCases[] = {
    {"HoldBarWithHandIK", Attach::Hold, 0, true, true, &Human::OffsetOnHoldOnToHorizontalPole, "HANG_IDLE_MOVER",
     HoldType::Horizontal},
    {"HoldBarWithoutHandIK", Attach::Hold, 0, false, false, &Human::OffsetOnHoldOnToHorizontalPole, "HANG_IDLE_MOVER",
     HoldType::Horizontal},
    {"HoldFeetWithHandIK", Attach::Hold, 1, true, false, &Human::OffsetOnHoldOnToVirticalPole, "HANG_IDLE",
     HoldType::Virtical},
    {"HoldFeetWithoutHandIK", Attach::Hold, 1, false, true, &Human::OffsetOnHoldOnToVirticalPole, "",
     HoldType::Virtical},
    {"IdleOnBarWithHandIK", Attach::Idle, 0, true, false, &Human::OffsetOnHoldOnToHorizontalPole, "HANG_IDLE",
     HoldType::Horizontal},
    {"IdleOnBarWithoutHandIK", Attach::Idle, 0, false, true, &Human::OffsetOnHoldOnToHorizontalPole, "",
     HoldType::Horizontal},
    {"IdleOnFeetWithHandIK", Attach::Idle, 1, true, true, &Human::OffsetOnHoldOnToVirticalPole, "HANG_IDLE",
     HoldType::Virtical},
    {"RideWithHandIK", Attach::Ride, 0, true, true, &Human::OffsetOnRideOnShoulder, "HANG_IDLE", HoldType::Virtical},
    {"RideWithoutHandIK", Attach::Ride, 0, false, true, &Human::OffsetOnRideOnShoulder, "", HoldType::Virtical},
    {"RunWithHandIK", Attach::Ride, 1, true, false, &Human::OffsetOnRideOnShoulderAndRun, "HANG_IDLE",
     HoldType::Virtical},
};

class HumanAttachTest : public HumanTest, public testing::WithParamInterface<AttachCase> {};

TEST_P(HumanAttachTest, PlacesOnTheMidpointPlusTheKindsOffsetInTheParentFrameAndStoresTheGrips) {
  const AttachCase& c = GetParam();
  switch (c.op) {
    case Attach::Hold:
      // The table keeps the kind as a plain int because two enums share the column, so each branch
      // casts it to the type its call takes.
      human->HoldOnTo(left, right, static_cast<HoldType>(c.kind), c.handIK, c.footIK);
      break;
    case Attach::Idle:
      human->HoldOnToAndIdle(left, right, static_cast<HoldType>(c.kind), c.handIK, c.footIK);
      break;
    case Attach::Ride:
      human->RideOnShoulder(left, right, static_cast<RideType>(c.kind), c.handIK, c.footIK);
      break;
  }
  const Vec3 offset = (human->*c.offset)();
  // A zero offset would let the placement check pass even if the offset were never applied.
  ASSERT_GT(glm::length(offset), 0.1f) << "the fixture must give every kind its own offset";
  const Vec3 mid = (left.Position() + right.Position()) * 0.5f;
  // Only the parent's rotation is applied to the offset. The midpoint is already in world space,
  // so adding the parent's position would count it twice.
  EXPECT_TRUE(Near(human->GetNode().Position(), mid + parent.Rotation() * offset)) << c.name;

  HumanIK& ik = *human->IK();
  EXPECT_EQ(ik.Left(), &left);
  EXPECT_EQ(ik.Right(), &right);
  EXPECT_EQ(ik.GetHoldType(), c.stored);
  EXPECT_EQ(ik.HandIK(), c.handIK);
  EXPECT_EQ(ik.FootIK(), c.footIK);
  EXPECT_EQ(States(), c.states);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so new table rows need names of that form.
INSTANTIATE_TEST_SUITE_P(Kinds, HumanAttachTest, testing::ValuesIn(kAttachCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HumanTest, OneGripNodeTwicePlacesOnItThenShiftsInTheParentFrame) {
  // With one node in both places the midpoint is the node itself, (-0.5, 5, 1), and only the
  // offset moves the human away from it.
  human->HoldOnToAndIdle(left, left, HoldType::Virtical, true, false);
  EXPECT_TRUE(
      Near(human->GetNode().Position(), left.Position() + parent.Rotation() * human->OffsetOnHoldOnToVirticalPole()));
  // The parent turns the offset: (x, y, z) about y by 90 degrees becomes (z, y, -x).
  const Vec3 o = human->OffsetOnHoldOnToVirticalPole();
  // With numbers, an offset of (1, 2, 3) would arrive in the world as (3, 2, -1).
  EXPECT_TRUE(Near(human->GetNode().Position() - left.Position(), {o.z, o.y, -o.x}));
}

struct MotionCase {
  void (*play)(Human&);  // a plain function: member pointers in tables trip the sanitizer build
  const char* state;
  float fade;
};

TEST_F(HumanTest, EachMotionRequestsItsStateWithATenthFadeAndTheDanceAtOnce) {
  const MotionCase cases[] = {
      {[](Human& h) { h.PlayHangMotion(); }, "HANG_IDLE_MOVER", 0.1f},
      {[](Human& h) { h.PlayHoldMotion(); }, "HANG_IDLE", 0.1f},
      {[](Human& h) { h.PlayMoveLeftMotion(); }, "MOVE_LEFT", 0.1f},
      {[](Human& h) { h.PlayMoveRightMotion(); }, "MOVE_RIGHT", 0.1f},
      {[](Human& h) { h.PlayFallMotion(); }, "FALL", 0.1f},
      {[](Human& h) { h.PlayRunMotion(); }, "RUN", 0.1f},
      {[](Human& h) { h.PlayTakeOnMotion(); }, "TAKE_ON", 0.1f},
      {[](Human& h) { h.PlayWobMotion(); }, "WOB", 0.1f},
      {[](Human& h) { h.PlayFlipMotion(); }, "FLIP", 0.1f},
      {[](Human& h) { h.PlayDanceMotion(); }, "DANCE", 0.0f},
  };
  for (const MotionCase& c : cases) {
    // Cleared for each case, so the count of exactly one request belongs to this motion alone.
    ClearTrace();
    c.play(*human);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u) << c.state;
    EXPECT_EQ(requests[0].state, c.state);
    EXPECT_FLOAT_EQ(requests[0].fade, c.fade) << c.state;
    // No frame has run since the request, so the animator must name the new state at once, even
    // while a fade is under way.
    EXPECT_EQ(human->GetAnimator()->CurrentStateName(), c.state);
  }
}

TEST_F(HumanTest, IKPassAimsHandsAtTheGripsWithMirroredRotationsAndPinsFeet) {
  // The body is turned while the goals expected below are the grip positions plus fixed world
  // offsets, so a goal worked out in the body's own frame would miss them.
  human->GetNode().SetEulerAngles({0, 30, 10});
  struct Case {
    const char* name;
    std::function<void()> attach;
    Vec3 euler;
  };
  const HumanIK& ik = *human->IK();
  const Case cases[] = {
      {"bar", [&] { human->HoldOnTo(left, right, HoldType::Horizontal, true, true); }, ik.HorizontalHangEuler()},
      {"feet", [&] { human->RideOnShoulder(left, right, RideType::Run, true, true); }, ik.VerticalHangEuler()},
  };
  for (const Case& c : cases) {
    c.attach();
    // The pass that fills the animator's goals runs inside a frame, so without this step the
    // values would not reflect the attach call above.
    Step();
    Animator& a = *human->GetAnimator();
    SCOPED_TRACE(c.name);
    for (IKGoal g : {IKGoal::LeftHand, IKGoal::RightHand}) {
      EXPECT_FLOAT_EQ(a.GetIKPositionWeight(g), 0.6f);
      EXPECT_FLOAT_EQ(a.GetIKRotationWeight(g), 0.6f);
    }
    // Each hand aims 0.1 above its grip and 0.025 outwards, with x mirrored. For the left grip at
    // (-0.5, 5, 1) that is (-0.525, 5.1, 1).
    EXPECT_TRUE(Near(a.GetIKPosition(IKGoal::LeftHand), left.Position() + Vec3(-0.025f, 0.1f, 0)));
    EXPECT_TRUE(Near(a.GetIKPosition(IKGoal::RightHand), right.Position() + Vec3(0.025f, 0.1f, 0)));
    EXPECT_LT(QuatAngle(a.GetIKRotation(IKGoal::LeftHand), EulerToQuat(c.euler)), 0.1f);
    EXPECT_LT(QuatAngle(a.GetIKRotation(IKGoal::RightHand), EulerToQuat({c.euler.x, c.euler.y, -c.euler.z})), 0.1f);
    // Guards the mirror check above: with a z angle of zero both hands would share one rotation,
    // and negating it would prove nothing.
    EXPECT_GT(QuatAngle(a.GetIKRotation(IKGoal::LeftHand), a.GetIKRotation(IKGoal::RightHand)), 1.0f);
    for (IKHint h : {IKHint::LeftElbow, IKHint::RightElbow}) EXPECT_FLOAT_EQ(a.GetIKHintPositionWeight(h), 1.0f);
    // The elbow hints lie 1 below the grip, 0.2 outwards and 0.5 along world z, so the left one is
    // at (-0.7, 4, 1.5).
    EXPECT_TRUE(Near(a.GetIKHintPosition(IKHint::LeftElbow), left.Position() + Vec3(-0.2f, -1, 0.5f)));
    EXPECT_TRUE(Near(a.GetIKHintPosition(IKHint::RightElbow), right.Position() + Vec3(0.2f, -1, 0.5f)));

    Node& lf = human->LeftFoot();
    Node& rf = human->RightFoot();
    // If the foot were the human's own node, the pinning checks below would compare against the
    // root and say nothing about feet.
    ASSERT_NE(&lf, &human->GetNode());
    for (IKGoal g : {IKGoal::LeftFoot, IKGoal::RightFoot}) {
      EXPECT_FLOAT_EQ(a.GetIKPositionWeight(g), 1.0f);
      EXPECT_FLOAT_EQ(a.GetIKRotationWeight(g), 1.0f);
    }
    EXPECT_TRUE(Near(a.GetIKPosition(IKGoal::LeftFoot), lf.Position()));
    EXPECT_TRUE(Near(a.GetIKPosition(IKGoal::RightFoot), rf.Position()));
    EXPECT_LT(QuatAngle(a.GetIKRotation(IKGoal::LeftFoot), lf.Rotation()), 0.1f);
    EXPECT_LT(QuatAngle(a.GetIKRotation(IKGoal::RightFoot), rf.Rotation()), 0.1f);
  }
}

TEST_F(HumanTest, IKFlagsAreIndependentAndALostGripLetsThatHandGo) {
  Animator& a = *human->GetAnimator();
  human->HoldOnTo(left, right, HoldType::Virtical, false, false);
  Step();
  for (IKGoal g : {IKGoal::LeftHand, IKGoal::RightHand, IKGoal::LeftFoot, IKGoal::RightFoot})
    EXPECT_EQ(a.GetIKPositionWeight(g), 0.0f);

  human->HoldOnTo(left, right, HoldType::Virtical, true, false);
  // The grip goes after it was stored, so the IK pass has to notice the dead reference. Only the
  // left hand drops to weight 0; the right one keeps its 0.6.
  engine.scene.Destroy(left);
  Step();
  EXPECT_EQ(a.GetIKPositionWeight(IKGoal::LeftHand), 0.0f);
  EXPECT_FLOAT_EQ(a.GetIKPositionWeight(IKGoal::RightHand), 0.6f);
  EXPECT_EQ(a.GetIKPositionWeight(IKGoal::LeftFoot), 0.0f);
}

TEST_F(HumanTest, DieGoesDeadFallsAndIsPushedOnceMorePerCall) {
  human->HoldOnTo(left, right, HoldType::Virtical, true, true);
  Step();
  ClearTrace();
  const Vec3 before = human->GetNode().Position();

  human->Die({0, 0, -1});
  HumanIK& ik = *human->IK();
  EXPECT_FALSE(ik.HandIK());
  EXPECT_FALSE(ik.FootIK());
  EXPECT_EQ(human->GetNode().Layer(), LayerNo::DEAD);
  Rigidbody& rb = *human->GetRigidbody();
  EXPECT_FALSE(rb.IsKinematic());
  EXPECT_TRUE(rb.UseGravity());
  EXPECT_FALSE(human->GetNode().GetComponent<Collider>()->IsTrigger());
  EXPECT_TRUE(Near(rb.Velocity(), {0, 0, -1}));
  // The layer changes before the fall motion is asked for.
  std::vector<std::string> order;
  for (const TraceRecord& r : TraceSince()) {
    if (r.type == "anim") order.push_back("anim:" + r.Str("state"));
    if (r.type == "layer") order.push_back("layer:" + std::to_string(r.Int("layer")));
  }
  // Layer 8 is DEAD here, as the layer check above shows. Only anim and layer records are kept, in
  // the order they were traced.
  EXPECT_EQ(order, (std::vector<std::string>{"layer:8", "anim:FALL"}));

  // Thirty frames are half a second, so a push of 1 along -z carries the human about 0.5, while
  // gravity accounts for the drop in y.
  Step(30);
  const Vec3 after = human->GetNode().Position();
  EXPECT_NEAR(after.z - before.z, -0.5f, 0.05f);
  EXPECT_LT(after.y, before.y - 0.5f);

  human->Die({0, 0, -1});
  // The second push adds to the speed still held, -1 + -1 = -2, and does not replace it. Gravity
  // has no part in z, so the small tolerance is enough.
  EXPECT_NEAR(rb.Velocity().z, -2.0f, 0.05f);
  EXPECT_EQ(human->GetNode().Layer(), LayerNo::DEAD);
}

TEST_F(HumanTest, UnholdFlipAndDanceLetGo) {
  HumanIK& ik = *human->IK();
  Animator& a = *human->GetAnimator();

  human->HoldOnTo(left, right, HoldType::Virtical, true, true);
  human->Unhold();
  EXPECT_FALSE(ik.HandIK());
  EXPECT_FALSE(ik.FootIK());
  EXPECT_EQ(ik.Left(), &left) << "the grips stay stored";

  // Unhold has just cleared both flags, so they are set again; otherwise the check after Flip
  // would pass without Flip doing anything.
  human->HoldOnTo(left, right, HoldType::Virtical, true, true);
  const Vec3 start = human->GetNode().Position();
  human->Flip();
  EXPECT_FALSE(ik.HandIK() || ik.FootIK());
  EXPECT_TRUE(a.ApplyRootMotion());
  EXPECT_EQ(a.CurrentStateName(), "FLIP");
  Step(70);
  // The flip's root motion carries the node forward along its own z (the parent's x here).
  EXPECT_GT(glm::length(human->GetNode().Position() - start), 1.0f);

  human->HoldOnTo(left, right, HoldType::Virtical, true, true);
  human->Dance();
  EXPECT_FALSE(ik.HandIK() || ik.FootIK());
  EXPECT_EQ(a.CurrentStateName(), "DANCE");
  // The dance is requested with a fade of 0, so it has full weight immediately and there is no
  // blend to wait for.
  EXPECT_FALSE(a.IsInTransition());
  EXPECT_FLOAT_EQ(a.TransitionWeight(), 1.0f);
}

}  // namespace
}  // namespace sky

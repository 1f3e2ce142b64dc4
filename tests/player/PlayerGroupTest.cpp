/*
 * Checks how a group of humans is laid out, swayed, split and replaced, mostly without contacts.
 * Form sets the mode and hands new humans to Init; the tests then read positions, IK targets and
 * the recorded animation requests. The trace also holds what Init asks for, so a test that looks
 * at the requests of one call clears it right before that call. Form may run again within a test,
 * as Init destroys the members from before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "player/PlayerGroup.h"
#include "player/PlayerTestKit.h"

namespace sky {
namespace {

using test::Near;

class PlayerGroupTest : public test::PlayerTest {
 protected:
  PlayerGroupTest() {
    Node* node = Spawn(engine, TemplateRef{"player_group"});
    EXPECT_NE(node, nullptr);
    // Off the origin on each axis, so a layout that ignores the group's own position shows up as
    // wrong.
    node->SetPosition({1, 10, 2});
    group = node->GetComponent<PlayerGroup>();
  }

  /// Init with `count` new humans named H0, H1, ... (H0 the top).
  std::vector<Ref<Human>> Form(int count, PlayerMode mode) {
    // No frame is run after Init, unlike in the contact tests: Init places the members by itself,
    // so their positions can be read at once.
    group->SetMode(mode);
    auto humans = SpawnHumans(count);
    group->Init(humans);
    return humans;
  }

  Node& G() { return group->GetNode(); }
  /// Where a human attached to `grip` with `offset` stands, the group being its parent.
  Vec3 Expected(const Vec3& grip, const Vec3& offset) { return grip + G().Rotation() * offset; }

  PlayerGroup* group = nullptr;
};

// The place of each lower human is derived from the feet of the one above, so the chain has to be
// laid out from the top down.
TEST_F(PlayerGroupTest, PoleFormationHangsTheTopFromTheGroupNodeAndEachOtherFromTheFeetAbove) {
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    ClearTrace();
    auto h = Form(count, PlayerMode::Rail);
    ASSERT_EQ(group->Count(), count);
    for (int i = 0; i < count; ++i) {
      Human& human = *h[i];
      HumanIK& ik = *human.IK();
      EXPECT_EQ(human.GetNode().Parent(), &G());
      EXPECT_EQ(human.GetNode().Layer(), LayerNo::MEMBER);
      if (i == 0) {
        EXPECT_EQ(ik.Left(), &G());
        EXPECT_EQ(ik.Right(), &G());
        EXPECT_EQ(ik.GetHoldType(), HoldType::Horizontal);
        EXPECT_FALSE(ik.HandIK());
        // Foot IK is on only if somebody hangs below: off for a single human, on for the top of
        // three.
        EXPECT_EQ(ik.FootIK(), count > 1);
        EXPECT_TRUE(Near(human.GetNode().Position(), Expected(G().Position(), human.OffsetOnHoldOnToHorizontalPole())));
        EXPECT_EQ(human.GetAnimator()->CurrentStateName(), "HANG_IDLE_MOVER");
      } else {
        Human& above = *h[i - 1];
        EXPECT_EQ(ik.Left(), &above.LeftFoot());
        EXPECT_EQ(ik.Right(), &above.RightFoot());
        EXPECT_EQ(ik.GetHoldType(), HoldType::Virtical);
        EXPECT_TRUE(ik.HandIK());
        EXPECT_TRUE(ik.FootIK());
        // The two hands hold one foot each, so the body is placed from the midpoint between the
        // feet.
        const Vec3 mid = (above.LeftFoot().Position() + above.RightFoot().Position()) * 0.5f;
        EXPECT_TRUE(Near(human.GetNode().Position(), Expected(mid, human.OffsetOnHoldOnToVirticalPole())));
        EXPECT_EQ(human.GetAnimator()->CurrentStateName(), "HANG_IDLE");
      }
    }
  }
}

TEST_F(PlayerGroupTest, RooftopFormationStandsOnTopOnGroundWithTheBottomRunning) {
  Node& top = *group->TopOnGround();
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    auto h = Form(count, PlayerMode::Ground);
    for (int i = 0; i < count; ++i) {
      Human& human = *h[i];
      HumanIK& ik = *human.IK();
      const bool bottom = i == count - 1;
      EXPECT_EQ(human.GetNode().Layer(), LayerNo::MEMBER);
      EXPECT_EQ(ik.GetHoldType(), HoldType::Virtical);
      if (i == 0) {
        EXPECT_EQ(ik.Left(), &top);
        EXPECT_FALSE(ik.HandIK());
        EXPECT_EQ(ik.FootIK(), count > 1);
        // One human is both top and bottom: it stands at the top point with the Ride offset.
        EXPECT_TRUE(Near(human.GetNode().Position(), Expected(top.Position(), human.OffsetOnRideOnShoulder())));
      } else {
        Human& above = *h[i - 1];
        EXPECT_EQ(ik.Left(), &above.LeftFoot());
        EXPECT_EQ(ik.Right(), &above.RightFoot());
        EXPECT_TRUE(ik.HandIK());
        // The bottom human runs, so its feet are left to the animation and foot IK is off.
        EXPECT_EQ(ik.FootIK(), !bottom);
        const Vec3 mid = (above.LeftFoot().Position() + above.RightFoot().Position()) * 0.5f;
        const Vec3 offset = bottom ? human.OffsetOnRideOnShoulderAndRun() : human.OffsetOnRideOnShoulder();
        EXPECT_TRUE(Near(human.GetNode().Position(), Expected(mid, offset)));
      }
    }
  }
}

TEST_F(PlayerGroupTest, SetModeRailOnOneHumanEndsHangingFromThePole) {
  auto h = Form(1, PlayerMode::Ground);
  ClearTrace();
  group->SetMode(PlayerMode::Rail);
  // The human is asked more than once on the way to the rail, and the last request decides the
  // pose. A HANG_IDLE after the mover state would leave a lone human in the wrong one.
  EXPECT_EQ(States(), "HANG_IDLE HANG_IDLE_MOVER HANG_IDLE_MOVER");
  EXPECT_EQ(h[0]->GetAnimator()->CurrentStateName(), "HANG_IDLE_MOVER");
  EXPECT_EQ(h[0]->IK()->GetHoldType(), HoldType::Horizontal);
}

// Unlike the change to Rail, this one lays nothing out: it makes a single request, to the top, and
// the bottom human stays where it was.
TEST_F(PlayerGroupTest, SetModeGroundOnlyWobblesTheTop) {
  auto h = Form(3, PlayerMode::Rail);
  const Vec3 bottomBefore = h[2]->GetNode().Position();
  ClearTrace();
  group->SetMode(PlayerMode::Ground);
  EXPECT_EQ(group->Mode(), PlayerMode::Ground);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].node, "Group/H0");
  EXPECT_EQ(requests[0].state, "WOB");
  EXPECT_TRUE(Near(h[2]->GetNode().Position(), bottomBefore)) << "the tower is laid out by the runner";
}

TEST_F(PlayerGroupTest, SwayRocksTheTopAboutZAndOvershootsFiveByAtMostOneStep) {
  auto h = Form(2, PlayerMode::Ground);
  Node& top = h[0]->GetNode();
  // The sway turns by 10 degrees a second, so one frame adds 10 / 60, about 0.17. The direction
  // changes only after 5 has been passed, so the angle may reach about 5.17 but no more.
  const float step = 10.0f / 60.0f;
  float lo = 0, hi = 0;
  int turns = 0;
  float lastSpeed = group->AngleSpeed();
  // 240 frames are 4 s. The first 5 degrees take 0.5 s and each full sweep of 10 degrees takes 1
  // s, so the turns come near 0.5, 1.5, 2.5 and 3.5 s.
  for (int f = 0; f < 240; ++f) {
    Step();
    const float a = group->StackAngle();
    lo = std::min(lo, a);
    hi = std::max(hi, a);
    if (group->AngleSpeed() != lastSpeed) ++turns, lastSpeed = group->AngleSpeed();
    // An Euler angle may come back as 355 where the sway says -5. The difference is then 360,
    // which the remainder turns into 0.
    EXPECT_NEAR(std::remainder(top.LocalEulerAngles().z - a, 360.0f), 0.0f, 1e-3f);
  }
  EXPECT_GT(hi, 5.0f);
  EXPECT_LE(hi, 5.0f + step + 1e-4f);
  EXPECT_LT(lo, -5.0f);
  EXPECT_GE(lo, -5.0f - step - 1e-4f);
  EXPECT_GE(turns, 3);

  // Rail stops the sway without resetting it; the next Ground phase continues from there.
  const float angle = group->StackAngle();
  const Quat rotation = top.LocalRotation();
  group->SetMode(PlayerMode::Rail);
  Step(30);
  EXPECT_EQ(group->StackAngle(), angle);
  EXPECT_TRUE(Near(Vec3(top.LocalRotation().x, top.LocalRotation().y, top.LocalRotation().z),
                   Vec3(rotation.x, rotation.y, rotation.z)));
  group->SetMode(PlayerMode::Ground);
  Step();
  // One frame back in Ground mode moves the angle one step on from the value it had when the rail
  // stopped it, not from 0.
  EXPECT_NEAR(group->StackAngle(), angle + step * (group->AngleSpeed() > 0 ? 1 : -1), 1e-3f);
}

TEST_F(PlayerGroupTest, NoSwayWithOneHumanOrOnTheRail) {
  for (PlayerMode mode : {PlayerMode::Ground, PlayerMode::Rail}) {
    // Each round breaks one of the two conditions for the sway: a single human on the ground, then
    // two humans on the rail.
    auto h = Form(mode == PlayerMode::Ground ? 1 : 2, mode);
    Step(30);
    EXPECT_EQ(group->StackAngle(), 0.0f);
    EXPECT_NEAR(h[0]->GetNode().LocalEulerAngles().z, 0.0f, 1e-3f);
  }
}

TEST_F(PlayerGroupTest, PullTakesHumansFromTheTopAndReformsTheRest) {
  struct Case {
    int size, pull, pulled;
  };
  // An empty group, the last human, one of several, and more than there are: asking for 5 of 2
  // gives 2.
  for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{3, 1, 1}, Case{2, 5, 2}}) {
    SCOPED_TRACE(testing::Message() << c.size << " pull " << c.pull);
    auto h = Form(c.size, PlayerMode::Rail);
    std::vector<Vec3> before;
    for (auto& x : h) before.push_back(x->GetNode().Position());
    ClearTrace();

    const auto pulled = group->Pull(c.pull);
    ASSERT_EQ(static_cast<int>(pulled.size()), c.pulled);
    EXPECT_EQ(group->Count(), c.size - c.pulled);
    for (int i = 0; i < c.pulled; ++i) {
      Human& p = *pulled[i];
      EXPECT_EQ(&p, h[i].Get()) << "top first";
      // The human leaves the group's node without moving in the world. It keeps its layer and its
      // link to the group, so its contacts are still reported.
      EXPECT_EQ(p.GetNode().Parent(), nullptr);
      EXPECT_TRUE(Near(p.GetNode().Position(), before[i]));
      EXPECT_EQ(p.GetNode().Layer(), LayerNo::MEMBER);
      EXPECT_EQ(p.GetCollisionChecker()->OnEnter.Count(), 1u);
    }
    // With nobody left there is no new top to hang from the node, so no animation may be
    // requested.
    if (group->Count() == 0) {
      EXPECT_EQ(States(), "") << "nothing is laid out again";
    } else {
      Human& newTop = *group->Humans()[0];
      EXPECT_EQ(newTop.IK()->Left(), &G());
      EXPECT_TRUE(Near(newTop.GetNode().Position(), Expected(G().Position(), newTop.OffsetOnHoldOnToHorizontalPole())));
    }
  }
}

TEST_F(PlayerGroupTest, BottomPositionMovesTheGroupNodeSoTheBottomStandsAtTheHeight) {
  EXPECT_EQ(group->GetBottomPosition(), Vec3(0));
  const Vec3 start = G().Position();
  group->SetBottomPosition({5, 6, 7});
  EXPECT_TRUE(Near(G().Position(), start)) << "an empty group stays where it is";

  auto h = Form(3, PlayerMode::Ground);
  const Vec3 bottomInGroup = G().InverseTransformPoint(h[2]->GetNode().Position());
  const float d = G().Position().y - h[2]->GetNode().Position().y;
  // The height is meant for the bottom human: the node goes to 1 + d, which puts that human at 1.
  // x and z are given to the node itself, and the bottom keeps its offset from it.
  group->SetBottomPosition({-3, 1, 20});
  EXPECT_TRUE(Near(G().Position(), {-3, 1 + d, 20}));
  EXPECT_NEAR(group->GetBottomPosition().y, 1.0f, 1e-4f);
  EXPECT_TRUE(Near(group->GetBottomPosition(), G().TransformPoint(bottomInGroup)));
}

TEST_F(PlayerGroupTest, InitDestroysThePreviousMembersAndTheDeadButKeepsModeAndSway) {
  auto first = Form(3, PlayerMode::Rail);
  BoxCollider& wall = MakeBox("Wall", LayerNo::OBSTRUCTION, {50, 0, 0});
  // Called directly, without a physics step, to get one dead human and two members; Init has to
  // clear both lists.
  group->_OnCollision(wall, *first[2]);
  ASSERT_EQ(group->Deads().size(), 1u);

  auto second = SpawnHumans(1, "N");
  group->Init(second);
  // A Ref turns false once its human is destroyed, so this covers the two members and the dead
  // one.
  for (auto& h : first) EXPECT_FALSE(h) << "destroyed at once";
  EXPECT_TRUE(group->Deads().empty());
  EXPECT_EQ(group->Count(), 1);
  EXPECT_EQ(group->Mode(), PlayerMode::Rail);
  EXPECT_EQ(second[0]->GetNode().Parent(), &G());
  EXPECT_EQ(second[0]->GetCollisionChecker()->OnEnter.Count(), 1u);
  Step();
  EXPECT_EQ(group->Count(), 1);

  // Handing the group its own members again must not destroy them; duplicates count once.
  group->Init({second[0], second[0]});
  // This human is a previous and a new member at the same time. Destroying the old list without
  // looking at the new one would leave the Ref empty.
  ASSERT_TRUE(second[0]);
  EXPECT_EQ(group->Count(), 1);
}

struct FanOutCase {
  const char* name;
  void (*op)(PlayerGroup&);  // a plain function: member pointers in tables trip the sanitizer build
  PlayerMode mode;
  int count;
  const char* requests;  // "node:state" in order
};

// On the rail the idle and move motions go to the top human; on the ground the take-on goes to the
// bottom one. An empty string means that nobody is asked. Repeats and order count too: in
// FallOnGround, H1 must get HANG_IDLE first and FALL last, or it would not end up falling.
const FanOutCase kFanOuts[] = {
    {"IdleOnRail", [](PlayerGroup& g) { g.PlayIdleMotion(); }, PlayerMode::Rail, 3, "H0:HANG_IDLE_MOVER"},
    {"IdleOnGround", [](PlayerGroup& g) { g.PlayIdleMotion(); }, PlayerMode::Ground, 3, ""},
    {"LeftOnRail", [](PlayerGroup& g) { g.PlayMoveLeftMotion(); }, PlayerMode::Rail, 3, "H0:MOVE_LEFT"},
    {"LeftOnGround", [](PlayerGroup& g) { g.PlayMoveLeftMotion(); }, PlayerMode::Ground, 3, ""},
    {"RightOnRail", [](PlayerGroup& g) { g.PlayMoveRightMotion(); }, PlayerMode::Rail, 2, "H0:MOVE_RIGHT"},
    {"FallOnGround", [](PlayerGroup& g) { g.PlayFallMotion(); }, PlayerMode::Ground, 2, "H1:HANG_IDLE H1:FALL"},
    {"FallOnRail", [](PlayerGroup& g) { g.PlayFallMotion(); }, PlayerMode::Rail, 2, "H0:HANG_IDLE_MOVER H1:HANG_IDLE"},
    {"RunOnGroundAlone", [](PlayerGroup& g) { g.PlayRunMotion(); }, PlayerMode::Ground, 1, "H0:RUN"},
    {"RunOnGround", [](PlayerGroup& g) { g.PlayRunMotion(); }, PlayerMode::Ground, 2, "H1:HANG_IDLE H1:RUN H0:WOB"},
    {"RunOnRail", [](PlayerGroup& g) { g.PlayRunMotion(); }, PlayerMode::Rail, 1, "H0:HANG_IDLE_MOVER"},
    {"TakeOnOnGround", [](PlayerGroup& g) { g.PlayTakeOnMotion(); }, PlayerMode::Ground, 3, "H2:TAKE_ON"},
    {"TakeOnOnRail", [](PlayerGroup& g) { g.PlayTakeOnMotion(); }, PlayerMode::Rail, 3, ""},
};

class PlayerGroupFanOut : public PlayerGroupTest, public testing::WithParamInterface<FanOutCase> {};

TEST_P(PlayerGroupFanOut, AsksTheRightHumans) {
  const FanOutCase& c = GetParam();
  Form(c.count, c.mode);
  // Drops the requests made while forming the group, so that those of the call under test remain.
  ClearTrace();
  c.op(*group);
  std::string got;
  // A path such as Group/H2 is cut after its last slash, which gives H2:TAKE_ON. Without a slash,
  // rfind + 1 wraps round to 0 and the whole name is kept.
  for (const auto& r : Requests())
    got += (got.empty() ? "" : " ") + r.node.substr(r.node.rfind('/') + 1) + ":" + r.state;
  EXPECT_EQ(got, c.requests);
}

INSTANTIATE_TEST_SUITE_P(Motions, PlayerGroupFanOut, testing::ValuesIn(kFanOuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerGroupTest, AnEmptyGroupIgnoresEveryCallThatNeedsAHuman) {
  Form(0, PlayerMode::Rail);
  const Vec3 start = G().Position();
  ClearTrace();
  // Ground comes last, so the motion calls and the frames below run in the mode where the top
  // would sway, if there were one.
  for (PlayerMode m : {PlayerMode::Rail, PlayerMode::Ground}) group->SetMode(m);
  group->InitHumans();
  group->SetBottomPosition({1, 2, 3});
  group->PlayIdleMotion();
  group->PlayMoveLeftMotion();
  group->PlayMoveRightMotion();
  group->PlayFallMotion();
  group->PlayRunMotion();
  group->PlayTakeOnMotion();
  Step(10);
  EXPECT_EQ(group->Count(), 0);
  EXPECT_EQ(States(), "");
  EXPECT_TRUE(Near(G().Position(), start));
  EXPECT_EQ(group->Mode(), PlayerMode::Ground);
}

}  // namespace
}  // namespace sky

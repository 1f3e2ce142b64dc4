#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/physics/PhysicsTestSupport.h"

namespace sky::test {
namespace {

class TriggerEventTest : public testing::Test, public PhysicsFixture {};

TEST_F(TriggerEventTest, MovingThroughATriggerRaisesOneEnterOnEachSide) {
  // The mover with a kinematic rigid body, and without one (a static collider that starts moving).
  for (Body body : {Body::Kinematic, Body::None}) {
    SCOPED_TRACE(body == Body::Kinematic ? "kinematic" : "no rigid body");
    PhysicsFixture f;
    Node& group = f.engine.scene.CreateNode("group");
    Node& gem = f.Box("gem", Vec3(0, 0, 0), Vec3(1), kGem, true);
    Node& member = f.Make<SphereCollider>("member", Vec3(0, 0, -3), kMember, true, body, {}, &group);
    f.Frames(1);
    for (int i = 0; i < 60; ++i) {
      member.SetLocalPosition(member.LocalPosition() + Vec3(0, 0, 0.1f));
      f.Frames(1);
    }
    EXPECT_EQ(f.log, (std::vector<std::string>{"gem<member", "member<gem"}));
    const auto traced = f.engine.trace.RecordsOfType("trigger_enter");
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_TRUE(traced[0].Has({{"a", "gem"}, {"b", "group/member"}, {"layer_a", 12}, {"layer_b", 6}})) << traced[0];
    EXPECT_EQ(PhysicsFixture::Rec(gem).count, 1);
  }
}

TEST_F(TriggerEventTest, StayingRaisesNothingMoreAndMeetingAgainRaisesAgain) {
  Box("gem", Vec3(0), Vec3(1), kGem, true);
  Node& member = Sphere("member", Vec3(0, 0, -3), kMember, true, Body::Kinematic);
  Frames(1);
  member.SetPosition(Vec3(0, 0, 0.2f));
  Frames(30);  // overlapping all along, wobbling a little inside
  member.SetPosition(Vec3(0.1f, 0, 0.1f));
  Frames(30);
  EXPECT_EQ(Rec(member).count, 1);
  member.SetPosition(Vec3(0, 0, 5));
  Frames(2);
  member.SetPosition(Vec3(0));
  Frames(2);
  EXPECT_EQ(Rec(member).count, 2);
  EXPECT_EQ(Traced(), 2u);
}

TEST_F(TriggerEventTest, VolumesPlacedOverlappingMeetAtTheirFirstStep) {
  // Neither moves: the pair is found when the later one joins, whether it joins with the first or
  // after the first has long rested. Two static volumes never meet, as neither can move into
  // the other.
  const std::vector<std::string> met{"gem<member", "member<gem"};
  struct Case {
    const char* name;
    Body gem, member;
    int restFirst;  // steps the gem rests alone before the member is placed
    bool meet;
  };
  for (const Case& c : {Case{"kinematic with static", Body::None, Body::Kinematic, 0, true},
                        Case{"kinematic joining a resting static", Body::None, Body::Kinematic, 5, true},
                        Case{"static joining a resting kinematic", Body::Kinematic, Body::None, 5, true},
                        Case{"kinematic joining a resting kinematic", Body::Kinematic, Body::Kinematic, 5, true},
                        Case{"static with static", Body::None, Body::None, 0, false},
                        Case{"static joining a resting static", Body::None, Body::None, 5, false}}) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    f.Make<BoxCollider>("gem", Vec3(0), kGem, true, c.gem);
    f.Frames(c.restFirst);
    f.Make<SphereCollider>("member", Vec3(0.2f, 0, 0), kMember, true, c.member);
    f.Frames(10);
    EXPECT_EQ(f.log, c.meet ? met : std::vector<std::string>{});
  }
}

TEST_F(TriggerEventTest, TwoMembersEnteringInOneStepRaiseTwoEvents) {
  Node& gem = Box("gem", Vec3(0), Vec3(2), kGem, true);
  Node& a = Sphere("a", Vec3(-5, 0, 0), kMember, true, Body::Kinematic);
  Node& b = Sphere("b", Vec3(5, 0, 0), kMember, true, Body::Kinematic);
  Frames(1);
  a.SetPosition(Vec3(-0.3f, 0, 0));
  b.SetPosition(Vec3(0.3f, 0, 0));  // a and b overlap each other too, but members do not meet
  Frames(3);
  EXPECT_EQ(Rec(gem).count, 2);
  EXPECT_EQ(Rec(a).count, 1);
  EXPECT_EQ(Rec(b).count, 1);
  EXPECT_EQ(Traced(), 2u);
}

TEST_F(TriggerEventTest, OnlyLayersThatMeetRaiseEvents) {
  struct Case {
    int a, b;
    bool aTrigger, bTrigger;
    int enters;  // per side
  };
  const Case cases[] = {
      {kMember, kGem, true, true, 1},         // both triggers
      {kMember, kNotMember, false, true, 1},  // one trigger
      {kMember, kMember, true, true, 0},      // excluded by the table
      {kMember, kDead, true, false, 0},       // excluded
      {kNotMember, kGem, true, true, 0},      // excluded
      {kDefault, kDefault, false, false, 0},  // meet, but neither is a trigger
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "/" << c.b);
    PhysicsFixture f;
    Node& fixed = f.Box("fixed", Vec3(0), Vec3(1), c.b, c.bTrigger);
    Node& mover = f.Sphere("mover", Vec3(0, 0, -3), c.a, c.aTrigger, Body::Kinematic);
    f.Frames(1);
    mover.SetPosition(Vec3(0));
    f.Frames(2);
    EXPECT_EQ(PhysicsFixture::Rec(fixed).count, c.enters);
    EXPECT_EQ(PhysicsFixture::Rec(mover).count, c.enters);
  }
}

TEST_F(TriggerEventTest, LayerChangesTakeEffectAtTheNextStep) {
  Box("gem", Vec3(0), Vec3(1), kGem, true);
  Node& body = Sphere("body", Vec3(0), kMember, true, Body::Kinematic);
  Frames(1);
  ASSERT_EQ(Rec(body).count, 1);

  // To another layer that meets the gem, while overlapping: the same meeting goes on.
  body.SetLayer(kSensor);
  Frames(2);
  EXPECT_EQ(Rec(body).count, 1);

  // To an excluded layer: no more events, even when leaving and coming back.
  body.SetLayer(kDead);
  Frames(1);
  body.SetPosition(Vec3(0, 0, 4));
  Frames(1);
  body.SetPosition(Vec3(0));
  Frames(2);
  EXPECT_EQ(Rec(body).count, 1);

  // Back to a layer that meets: a new meeting.
  body.SetLayer(kMember);
  Frames(1);
  EXPECT_EQ(Rec(body).count, 2);
}

TEST_F(TriggerEventTest, ChangingTheLayerTableReFiltersBodies) {
  Box("gem", Vec3(0), Vec3(1), kGem, true);
  Node& body = Sphere("body", Vec3(0), kNotMember, true, Body::Kinematic);
  Frames(2);
  ASSERT_EQ(Rec(body).count, 0);
  LayerTable t = TestLayers();
  t.SetMeet(kNotMember, kGem, true);
  engine.Get<PhysicsLayers>().SetTable(t);
  Frames(1);
  EXPECT_EQ(Rec(body).count, 1);
}

TEST_F(TriggerEventTest, ADestroyedNodeRaisesNothingMoreInTheSameDispatch) {
  // The gem destroys itself on its first enter; a second recorder on it and the members, which all
  // enter in the same step, hear nothing.
  Node& gem = Box("gem", Vec3(0), Vec3(2), kGem, true);
  Rec(gem).then = [&](Collider&) { engine.scene.Destroy(gem); };
  int secondHeard = 0;  // the gem's memory is gone after the frame: count outside it
  gem.AddComponent<EnterRecorder>().then = [&](Collider&) { ++secondHeard; };
  Node& a = Sphere("a", Vec3(-5, 0, 0), kMember, true, Body::Kinematic);
  Node& b = Sphere("b", Vec3(5, 0, 0), kMember, true, Body::Kinematic);
  Frames(1);
  a.SetPosition(Vec3(-0.3f, 0, 0));
  b.SetPosition(Vec3(0.3f, 0, 0));
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"gem<a"}));
  EXPECT_EQ(secondHeard, 0);
  EXPECT_EQ(World().BodyCount(), 2);
}

TEST_F(TriggerEventTest, DestroyingTheOtherNodeStopsTheRestOfItsEvent) {
  Box("gem", Vec3(0), Vec3(1), kGem, true);
  Node& member = Sphere("member", Vec3(0, 0, 3), kMember, true, Body::Kinematic);
  Rec(*engine.scene.Find("gem")).then = [&](Collider& other) { engine.scene.Destroy(other.GetNode()); };
  Frames(1);
  member.SetPosition(Vec3(0));
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"gem<member"}));
  Frames(2);
  EXPECT_EQ(World().BodyCount(), 1);
}

TEST_F(TriggerEventTest, InactiveOrDisabledCollidersAreOutOfTheWorld) {
  for (bool viaNode : {true, false}) {
    SCOPED_TRACE(viaNode ? "node inactive" : "collider disabled");
    PhysicsFixture f;
    Node& gem = f.Box("gem", Vec3(0), Vec3(1), kGem, true);
    Node& member = f.Sphere("member", Vec3(0), kMember, true, Body::Kinematic);
    auto off = [&](bool o) {
      if (viaNode)
        member.SetActive(!o);
      else
        PhysicsFixture::Col(member).SetEnabled(!o);
    };
    off(true);
    f.Frames(2);
    EXPECT_EQ(PhysicsFixture::Rec(gem).count, 0);
    EXPECT_FALSE(f.World().InSimulation(PhysicsFixture::Col(member)));
    off(false);
    f.Frames(1);
    EXPECT_EQ(PhysicsFixture::Rec(gem).count, 1);
    // Out and back in while overlapping: it meets the gem again.
    off(true);
    f.Frames(1);
    off(false);
    f.Frames(1);
    EXPECT_EQ(PhysicsFixture::Rec(gem).count, 2);
  }
}

TEST_F(TriggerEventTest, DisabledComponentsHearNothing) {
  Node& gem = Box("gem", Vec3(0), Vec3(1), kGem, true);
  Rec(gem).SetEnabled(false);
  Sphere("member", Vec3(0), kMember, true, Body::Kinematic);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"member<gem"}));
}

TEST_F(TriggerEventTest, ATriggerTurnedSolidStopsRaisingAndCollides) {
  // Default meets Default; the box is a trigger, a falling ball passes through it.
  Node& floor = Box("floor", Vec3(0), Vec3(4, 1, 4), kDefault, true);
  Node& ball = Sphere("ball", Vec3(0, 3, 0), kDefault, false, Body::Dynamic);
  Frames(90);
  EXPECT_EQ(Rec(floor).count, 1);
  EXPECT_LT(ball.Position().y, -2.0f);

  Col(floor).SetTrigger(false);
  ball.SetPosition(Vec3(0, 3, 0));
  Rb(ball).SetVelocity(Vec3(0));
  Frames(120);
  EXPECT_EQ(Rec(floor).count, 1);
  EXPECT_NEAR(ball.Position().y, 1.0f, 0.05f);  // resting on the top face at 0.5
}

TEST_F(TriggerEventTest, BadLayersAndPosesKeepTheColliderOutWithOneError) {
  LogCapture logs;
  Node& gem = Box("gem", Vec3(0), Vec3(1), kGem, true);
  Node& odd = Sphere("odd", Vec3(0), 40, true, Body::Kinematic);
  Node& lost = Sphere("lost", Vec3(std::nanf(""), 0, 0), kMember, true, Body::Kinematic);
  Frames(3);
  EXPECT_EQ(Rec(gem).count, 0);
  EXPECT_EQ(logs.Count(LogLevel::Error, "odd: layer 40 is not 0 to 31"), 1);
  EXPECT_EQ(logs.Count(LogLevel::Error, "lost: its world pose is not finite"), 1);
  // Repaired, they join.
  odd.SetLayer(kMember);
  lost.SetPosition(Vec3(0));
  Frames(1);
  EXPECT_EQ(Rec(gem).count, 2);
}

TEST_F(TriggerEventTest, CollidersOfOneBodyNeverMeetEachOther) {
  // A rigid body with a solid collider on its node and a trigger on a child, on layers that meet.
  LayerTable t = TestLayers();
  t.SetMeet(kMember, kMember, true);
  engine.Get<PhysicsLayers>().SetTable(t);
  Node& root = Sphere("enemy", Vec3(0), kMember, false, Body::Kinematic);
  Make<SphereCollider>("detect", Vec3(0), kMember, true, Body::None, {}, &root);
  Node& other = Sphere("other", Vec3(0, 0, 5), kMember, true, Body::Kinematic);
  Frames(2);
  EXPECT_TRUE(log.empty());
  other.SetPosition(Vec3(0));
  Frames(1);
  EXPECT_EQ(Traced(), 2u);  // other with the enemy's solid collider and with its trigger
}

}  // namespace
}  // namespace sky::test

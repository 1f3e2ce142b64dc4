#include <gtest/gtest.h>

#include <functional>

#include "platform/physics/PhysicsTestSupport.h"

namespace sky::test {
namespace {

class RigidbodyTest : public testing::Test, public PhysicsFixture {};

TEST_F(RigidbodyTest, GravityPullsAbout4point9UnitsInOneSecond) {
  Node& ball = Sphere("ball", Vec3(0, 10, 0), kDefault, false, Body::Dynamic);
  Frames(60);
  EXPECT_NEAR(10.0f - ball.Position().y, 4.9f, 0.15f);
  EXPECT_NEAR(Rb(ball).Velocity().y, -9.81f, 0.05f);
  EXPECT_EQ(World().StepCount(), 60);
}

TEST_F(RigidbodyTest, FallingBodiesLandOnStaticBoxes) {
  // The collider's centre sits 1 above the node: the node must come to rest 1 below the ball.
  for (float centreY : {0.0f, 1.0f}) {
    SCOPED_TRACE(centreY);
    PhysicsFixture f;
    f.Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
    Node& ball = f.Make<SphereCollider>("ball", Vec3(0, 5, 0), kDefault, false, Body::Dynamic,
                                        [&](SphereCollider& s) { s.SetCenter(Vec3(0, centreY, 0)); });
    f.Frames(180);
    EXPECT_NEAR(ball.Position().y + centreY, 0.5f, 0.03f);
    EXPECT_NEAR(glm::length(PhysicsFixture::Rb(ball).Velocity()), 0.0f, 0.05f);
  }
}

TEST_F(RigidbodyTest, DeadBodiesFallThroughWhatTheirLayerDoesNotMeet) {
  Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
  Box("ledge", Vec3(0, 2, 0), Vec3(10, 0.2f, 10), kMember, false);  // Dead does not meet Member
  Node& body = Sphere("body", Vec3(0, 4, 0), kDead, false, Body::Dynamic);
  Frames(180);
  EXPECT_NEAR(body.Position().y, 0.5f, 0.03f);
}

TEST_F(RigidbodyTest, AFastBodyStopsOnAThinBoxInsteadOfPassingThrough) {
  // 3 units a step against a floor 0.1 thick: only the swept test between steps can catch it. The
  // sweep takes solid volumes only, so a floor that senses lets it through, and one that turns
  // solid (or stops being solid) after it was added counts as what it is now. The ball starts far
  // above, where its sweeps could find nothing, so the floor must come within reach of one: at
  // rest, held by a kinematic body, or under a solid ledge that the ball's layer does not meet.
  struct Case {
    const char* name;
    bool triggerAtFirst, triggerLater;
    Body floorBody;
    int ballLayer;
    bool stops;
  };
  const Case cases[] = {{"solid", false, false, Body::None, kDefault, true},
                        {"trigger", true, true, Body::None, kDefault, false},
                        {"trigger turned solid", true, false, Body::None, kDefault, true},
                        {"solid turned trigger", false, true, Body::None, kDefault, false},
                        {"kinematic", false, false, Body::Kinematic, kDefault, true},
                        {"kinematic trigger", true, true, Body::Kinematic, kDefault, false},
                        {"dead ball past a ledge", false, false, Body::None, kDead, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    Node& floor = f.Box("floor", Vec3(0, -0.05f, 0), Vec3(10, 0.1f, 10), kDefault, c.triggerAtFirst, c.floorBody);
    if (c.ballLayer == kDead) f.Box("ledge", Vec3(0, 4, 0), Vec3(10, 0.1f, 10), kMember, false);
    f.Frames(1);
    floor.GetComponent<BoxCollider>()->SetTrigger(c.triggerLater);
    Node& ball = f.Sphere("ball", Vec3(0, 40, 0), c.ballLayer, false, Body::Dynamic, 0.2f);
    PhysicsFixture::Rb(ball).SetVelocity(Vec3(0, -180, 0));
    f.Frames(30);
    if (c.stops) {
      EXPECT_GT(ball.Position().y, -0.1f);
      EXPECT_LT(ball.Position().y, 1.0f);
    } else {
      EXPECT_LT(ball.Position().y, -10.0f);
    }
  }
}

TEST_F(RigidbodyTest, ABodyFallenClearOfTheLevelFallsOnAndLandsOnWhatComesInItsWay) {
  // Beside a roof, a dead body falls clear below all it meets, and from then on falls outside
  // Bullet's step: still as the step would move it. A volume it meets put in its way, or a move by
  // game code, brings it back in time to land.
  struct Case {
    const char* name;
    Body floorBody;
    bool moveBack;
  };
  const Case cases[] = {{"a floor below", Body::None, false},
                        {"a kinematic floor below", Body::Kinematic, false},
                        {"moved back over the roof", Body::None, true}};
  constexpr float kG = 9.81f, kDt = 1.0f / 60.0f, kRadius = 0.25f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    f.Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
    Node& body = f.Sphere("body", Vec3(20, 0, 0), kDead, false, Body::Dynamic, kRadius);
    f.Frames(120);
    // Each step adds g dt to the speed, then moves by the new speed.
    EXPECT_NEAR(body.Position().y, -kG * kDt * kDt * 120 * 121 / 2, 0.05f);
    EXPECT_NEAR(PhysicsFixture::Rb(body).Velocity().y, -kG * kDt * 120, 0.05f);
    EXPECT_NEAR(body.Position().x, 20.0f, 1e-4f);
    if (c.moveBack) {
      body.SetPosition(Vec3(0, 3, 0));
      f.Frames(120);
      EXPECT_NEAR(body.Position().y, kRadius, 0.05f);
    } else {
      const float floorY = body.Position().y - 15;
      f.Box("floor", Vec3(20, floorY, 0), Vec3(10, 1, 10), kDefault, false, c.floorBody);
      f.Frames(120);
      EXPECT_NEAR(body.Position().y, floorY + 0.5f + kRadius, 0.05f);
    }
  }
}

TEST_F(RigidbodyTest, ForceModes) {
  struct Case {
    const char* name;
    ForceMode mode;
    Vec3 push;
    float expectVz;  // after the push, on a 10 kg body
  };
  const Case cases[] = {
      {"velocity change ignores mass", ForceMode::VelocityChange, Vec3(0, 0, -1), -1.0f},
      {"impulse divides by mass", ForceMode::Impulse, Vec3(0, 0, -1), -0.1f},
      {"force acts over one step", ForceMode::Force, Vec3(0, 0, -600), -1.0f},  // 600 N / 10 kg / 60
      {"acceleration ignores mass", ForceMode::Acceleration, Vec3(0, 0, -60), -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    Node& body = f.Sphere("body", Vec3(0), kDefault, false, Body::Dynamic);
    Rigidbody& rb = PhysicsFixture::Rb(body);
    rb.SetMass(10);
    rb.SetUseGravity(false);
    f.Frames(1);
    rb.AddForce(c.push, c.mode);
    f.Frames(60);
    EXPECT_NEAR(rb.Velocity().z, c.expectVz, 1e-3f);
    // One second at that speed (a force only starts moving the body during its step).
    EXPECT_NEAR(body.Position().z, c.expectVz, 0.02f);
    EXPECT_NEAR(body.Position().y, 0.0f, 1e-4f);
  }
}

TEST_F(RigidbodyTest, KinematicBodiesFollowTheirNodeAndIgnorePushes) {
  Node& body = Sphere("body", Vec3(0, 3, 0), kDefault, false, Body::Kinematic);
  Rigidbody& rb = Rb(body);
  rb.AddForce(Vec3(0, 0, -1), ForceMode::VelocityChange);
  rb.SetVelocity(Vec3(5, 0, 0));
  Frames(30);
  EXPECT_EQ(body.Position(), Vec3(0, 3, 0));
  EXPECT_EQ(rb.Velocity(), Vec3(0));
}

TEST_F(RigidbodyTest, AKinematicBodyAtRestFallsOnceMadeDynamic) {
  // Nothing else changes: the rigid body alone must bring its resting collider back.
  Node& body = Sphere("body", Vec3(0, 3, 0), kDefault, false, Body::Kinematic);
  Frames(10);
  Rb(body).SetKinematic(false);
  Frames(30);
  EXPECT_LT(body.Position().y, 2.0f);
}

// What a human's death does: leave the group, turn dead, dynamic and solid, get pushed back.
TEST_F(RigidbodyTest, AKinematicTriggerMadeDynamicAndSolidFallsAndLands) {
  Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
  Node& gem = Box("gem", Vec3(0, 0.9f, 0.5f), Vec3(1), kGem, true);  // just below the human's path
  Node& group = engine.scene.CreateNode("group");
  group.SetPosition(Vec3(0, 2, 0));
  Node& human = Make<CapsuleCollider>(
      "human", Vec3(0), kMember, true, Body::Kinematic,
      [](CapsuleCollider& c) {
        c.SetHeight(1.0f);
        c.SetRadius(0.25f);
      },
      &group);
  Frames(5);
  ASSERT_EQ(Rec(human).count, 0);
  for (int i = 0; i < 10; ++i) {  // carried along by the group
    group.SetPosition(group.Position() + Vec3(0, 0, 0.1f));
    Frames(1);
  }

  human.SetLayer(kDead);
  Rigidbody& rb = Rb(human);
  rb.SetKinematic(false);
  rb.SetUseGravity(true);
  rb.SetFreezeRotation(true);
  Col(human).SetTrigger(false);
  rb.AddForce(Vec3(0, 0, -1), ForceMode::VelocityChange);
  human.SetParent(nullptr);
  Frames(1);
  EXPECT_NEAR(rb.Velocity().z, -1.0f, 1e-3f);
  Frames(120);
  EXPECT_NEAR(human.Position().y, 0.5f, 0.03f);  // capsule of height 1 standing on the roof
  EXPECT_LT(human.Position().z, 0.7f);
  // Falling through the gem as a dead body raises nothing.
  EXPECT_EQ(Rec(human).count, 0);
  EXPECT_EQ(Rec(gem).count, 0);
}

TEST_F(RigidbodyTest, MovingADynamicNodeTeleportsItsBody) {
  Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
  Node& ball = Sphere("ball", Vec3(0, 0.5f, 0), kDefault, false, Body::Dynamic);
  Frames(30);
  ball.SetPosition(Vec3(2, 5, 0));
  Frames(1);
  EXPECT_NEAR(ball.Position().x, 2.0f, 1e-4f);
  EXPECT_GT(ball.Position().y, 4.9f);
  Frames(120);
  EXPECT_NEAR(ball.Position().y, 0.5f, 0.03f);
  EXPECT_NEAR(ball.Position().x, 2.0f, 1e-3f);
}

TEST_F(RigidbodyTest, RemovingWhatABodyRestsOnLetsItFall) {
  for (bool wholeNode : {true, false}) {
    SCOPED_TRACE(wholeNode ? "node destroyed" : "collider destroyed");
    PhysicsFixture f;
    Node& roof = f.Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
    Node& ball = f.Sphere("ball", Vec3(0, 0.5f, 0), kDefault, false, Body::Dynamic);
    f.Frames(240);  // long enough to fall asleep
    ASSERT_NEAR(ball.Position().y, 0.5f, 0.03f);
    if (wholeNode)
      f.engine.scene.Destroy(roof);
    else
      f.engine.scene.Destroy(PhysicsFixture::Col(roof));
    f.Frames(30);
    EXPECT_LT(ball.Position().y, -0.5f);
    EXPECT_EQ(f.World().BodyCount(), 1);
  }
}

TEST_F(RigidbodyTest, ASleepingBodyWakesWhenSomethingSolidMovesIntoIt) {
  // While every dynamic body sleeps the step does no dynamics, but a moving solid volume that
  // reaches a sleeper still wakes it and pushes it along; a moving trigger passes through.
  for (bool solid : {true, false}) {
    SCOPED_TRACE(solid ? "solid pusher" : "trigger pusher");
    PhysicsFixture f;
    f.Box("roof", Vec3(0, -0.5f, 0), Vec3(20, 1, 20), kDefault, false);
    Node& ball = f.Sphere("ball", Vec3(0, 0.5f, 0), kDefault, false, Body::Dynamic);
    Node& pusher = f.Box("pusher", Vec3(-3, 0.5f, 0), Vec3(1), kDefault, !solid, Body::Kinematic);
    f.Frames(240);  // long enough to fall asleep
    ASSERT_NEAR(ball.Position().x, 0, 1e-4f);
    for (int i = 0; i < 60; ++i) {
      pusher.SetLocalPosition(pusher.LocalPosition() + Vec3(0.1f, 0, 0));
      f.Frames(1);
    }
    if (solid)
      EXPECT_GT(ball.Position().x, 2.5f);
    else
      EXPECT_NEAR(ball.Position().x, 0, 1e-4f);
    EXPECT_NEAR(ball.Position().y, 0.5f, 0.05f);
  }
}

TEST_F(RigidbodyTest, ASleepingBodyTakesUpEachSettingMadeOnIt) {
  // A body asleep is left alone by the step until something reports a change to it.
  struct Case {
    const char* name;
    std::function<void(Rigidbody&)> change;
  };
  for (const Case& c : {
           Case{"velocity", [](Rigidbody& rb) { rb.SetVelocity(Vec3(0, 4, 0)); }},
           Case{"velocity change", [](Rigidbody& rb) { rb.AddForce(Vec3(0, 4, 0), ForceMode::VelocityChange); }},
           Case{"impulse", [](Rigidbody& rb) { rb.AddForce(Vec3(0, 8, 0), ForceMode::Impulse); }},
           Case{"force", [](Rigidbody& rb) { rb.AddForce(Vec3(0, 2000, 0), ForceMode::Force); }},
           Case{"gravity off, then a push",
                [](Rigidbody& rb) {
                  rb.SetUseGravity(false);
                  rb.SetVelocity(Vec3(0, 2, 0));
                }},
       }) {
    SCOPED_TRACE(c.name);
    PhysicsFixture f;
    f.Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
    Node& ball = f.Sphere("ball", Vec3(0, 0.5f, 0), kDefault, false, Body::Dynamic);
    Rigidbody& rb = PhysicsFixture::Rb(ball);
    rb.SetMass(2);
    f.Frames(240);  // long enough to fall asleep
    ASSERT_NEAR(ball.Position().y, 0.5f, 0.03f);
    c.change(rb);
    f.Frames(10);
    EXPECT_GT(ball.Position().y, 0.6f);
  }
}

TEST_F(RigidbodyTest, WithoutItsRigidbodyAColliderStaysWhereItIs) {
  Node& ball = Sphere("ball", Vec3(0, 10, 0), kDefault, false, Body::Dynamic);
  Frames(10);
  engine.scene.Destroy(Rb(ball));
  Frames(1);
  const float y = ball.Position().y;
  Frames(30);
  EXPECT_LT(y, 10.0f);
  EXPECT_EQ(ball.Position().y, y);
  EXPECT_TRUE(World().InSimulation(Col(ball)));
}

TEST_F(RigidbodyTest, StepsFollowGameTime) {
  struct Case {
    float dt;
    float timeScale;
    int frames;
    int steps;
  };
  const Case cases[] = {
      {1.0f / 60, 1, 60, 60},     // one step a frame
      {1.0f / 30, 1, 30, 60},     // two a frame
      {1.0f / 120, 1, 120, 60},   // one every other frame
      {1.0f / 60, 0.5f, 60, 30},  // slowed game time
      {1.0f / 60, 0, 60, 0},      // frozen: no step at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dt " << c.dt << " scale " << c.timeScale);
    PhysicsFixture f;
    Node& ball = f.Sphere("ball", Vec3(0, 10, 0), kDefault, false, Body::Dynamic);
    f.engine.time.SetTimeScale(c.timeScale);
    f.engine.RunFrames(c.frames, c.dt);
    EXPECT_EQ(f.World().StepCount(), c.steps);
    if (c.steps == 0) {
      EXPECT_EQ(ball.Position().y, 10.0f);
    }
  }
}

}  // namespace
}  // namespace sky::test

// Enemies, gems, the shared gem burst and the trigger relay, on the real physics.
#include <gtest/gtest.h>

#include "platform/fx/ParticleSystem.h"
#include "player/CollisionChecker.h"
#include "player/EffectManager.h"
#include "player/PlayerTestKit.h"

namespace sky {
namespace {

using test::Near;

class HazardsTest : public test::PlayerTest {
 protected:
  /// A pounce area like the one every human carries, far away until moved.
  Node& MakeFindArea(int layer = LayerNo::ENEMY_FIND_AREA) {
    Node& node = engine.scene.CreateNode("FindArea");
    node.SetLayer(layer);
    // Fifty units out keeps the volume clear of an enemy at (0, 0, 5), so no entry fires until
    // Reach moves it.
    node.SetPosition({50, 0, 0});
    auto& volume = node.AddComponent<SphereCollider>();
    volume.SetTrigger(true);
    volume.SetRadius(0.5f);
    return node;
  }
  // The area's centre goes 0.8 above the enemy's node, so with its radius of 0.5 it spans 0.3 to
  // 1.3 above that node. The step is part of the helper because the entry is only seen once
  // physics has run.
  void Reach(Node& area, const Enemy& enemy) {
    area.SetPosition(enemy.GetNode().Position() + Vec3(0, 0.8f, 0));
    Step();
  }
  void Leave(Node& area) {
    area.SetPosition({50, 0, 0});
    Step();
  }
  /// Frames for `seconds` of game time.
  static int Frames(float seconds) { return static_cast<int>(seconds * 60.0f + 0.5f); }

  ParticleSystem& MakeEffects() {
    Node& effects = engine.scene.CreateNode("Effects");
    Node& burst = engine.scene.CreateNode("Burst", &effects);
    auto& particles = burst.AddComponent<ParticleSystem>();
    // The lifetime must outlast the step between two bursts, since the tests add the particles of
    // both: 5 after the first, 10 after the second.
    particles._startLifetime = 5;
    effects.AddComponent<EffectManager>()._GetGemEff = &particles;
    return particles;
  }
};

TEST_F(HazardsTest, AnEnemyIdlesThenPouncesWhenAPounceAreaReachesIt) {
  Enemy& enemy = MakeEnemy("Enemy", {0, 0, 5}, 1.0f);
  Node& area = MakeFindArea();
  ClearTrace();
  // The trace was cleared after the enemy was built, so the single idle request found below was
  // made during this first step.
  Step();
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].state, "ENEMY_IDLE");
  EXPECT_FLOAT_EQ(requests[0].fade, 0.1f);
  // One handler is already on the relay after the first step, and nothing in this test added it.
  EXPECT_EQ(enemy.GetCollisionChecker()->OnEnter.Count(), 1u);

  ClearTrace();
  const float y = enemy.GetNode().Position().y;
  Reach(area, enemy);
  EXPECT_TRUE(Near(enemy.GetNode().EulerAngles(), {0, 190, 0}, 1e-3f));
  requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].state, "ENEMY_CATCH");
  EXPECT_EQ(requests[0].fade, 0.0f) << "at once";

  // Frames rounds to the nearest whole frame: 0.1 s gives 6. Six frames after the detection the
  // 0.15 s delay is still running, so the body is kinematic; six more make 0.2 s and pass it.
  Step(Frames(0.1f));
  EXPECT_TRUE(enemy.rigidbody->IsKinematic());
  Step(Frames(0.1f));
  EXPECT_FALSE(enemy.rigidbody->IsKinematic()) << "physics takes it over 0.15 s after the catch motion";
  Step(20);
  EXPECT_LT(enemy.GetNode().Position().y, y - 0.2f) << "and it falls";
}

TEST_F(HazardsTest, VolumesOnOtherLayersDoNotMakeItPounce) {
  Enemy& enemy = MakeEnemy("Enemy", {0, 0, 5}, 1.0f);
  Node& member = MakeFindArea(LayerNo::MEMBER);
  Step();
  // Yaw 20 is a marker. A pounce would overwrite it with 190, so finding 20 at the end shows the
  // enemy was not turned.
  enemy.GetNode().SetEulerAngles({0, 20, 0});
  ClearTrace();
  Reach(member, enemy);
  // Waits 18 frames, twice the 0.15 s delay, so a hand-over scheduled by mistake would show in the
  // kinematic check.
  Step(Frames(0.3f));
  EXPECT_EQ(States(), "");
  EXPECT_TRUE(enemy.rigidbody->IsKinematic());
  EXPECT_NEAR(enemy.GetNode().EulerAngles().y, 20.0f, 1e-3f);
}

TEST_F(HazardsTest, EverySecondDetectionTurnsItAgainAndSchedulesOneMoreHandOver) {
  Enemy& enemy = MakeEnemy("Enemy", {0, 0, 5}, 1.0f);
  Node& area = MakeFindArea();
  Step();
  Reach(area, enemy);
  // The area has to leave first, because a volume that stays inside produces no new entry for the
  // second Reach.
  Leave(area);
  Step(Frames(0.3f));
  ASSERT_FALSE(enemy.rigidbody->IsKinematic());

  // Held again by hand; a second detection must hand it over once more.
  enemy.rigidbody->SetKinematic(true);
  // The first detection left the yaw at 190, so it is cleared to make the next check depend on the
  // second detection alone.
  enemy.GetNode().SetEulerAngles({0, 0, 0});
  ClearTrace();
  Reach(area, enemy);
  EXPECT_TRUE(Near(enemy.GetNode().EulerAngles(), {0, 190, 0}, 1e-3f));
  EXPECT_EQ(States(), "ENEMY_CATCH");
  // Still kinematic straight after the detection: the second hand-over waits out its delay like
  // the first, and the 12 frames below take it past 0.15 s.
  EXPECT_TRUE(enemy.rigidbody->IsKinematic());
  Step(Frames(0.2f));
  EXPECT_FALSE(enemy.rigidbody->IsKinematic());
}

TEST_F(HazardsTest, ACatchWithinTheDelayKeepsItKinematicAndTheFirstCatchHolds) {
  Enemy& enemy = MakeEnemy("Enemy", {0, 0, 5}, 1.0f);
  Node& area = MakeFindArea();
  Node& first = engine.scene.CreateNode("First");
  Node& second = engine.scene.CreateNode("Second");
  first.SetPosition({0, 3, 5});
  Step();
  // Switched on by hand so that finding it off after Catch proves that Catch cleared it.
  enemy.GetAnimator()->SetApplyRootMotion(true);
  Reach(area, enemy);
  // Three frames, 0.05 s, leave the hand-over pending when Catch is called.
  Step(Frames(0.05f));
  const Vec3 world = enemy.GetNode().Position();

  enemy.Catch(first);
  EXPECT_TRUE(enemy.IsCatching);
  EXPECT_FALSE(enemy.GetAnimator()->ApplyRootMotion());
  EXPECT_EQ(enemy.GetAnimator()->Speed(), 0.0f);
  EXPECT_EQ(enemy.GetNode().Parent(), &first);
  EXPECT_TRUE(Near(enemy.GetNode().Position(), world)) << "keeps its world position";

  // The parent stays the first human, so a catch made while already caught changes nothing here.
  enemy.Catch(second);
  EXPECT_EQ(enemy.GetNode().Parent(), &first);
  // Half a second is well past the 0.15 s delay. A hand-over that Catch had not called off would
  // have made the body dynamic by now, and it would drop away from its parent.
  Step(Frames(0.5f));
  EXPECT_TRUE(enemy.rigidbody->IsKinematic());

  // It travels with the human it caught.
  first.SetPosition(first.Position() + Vec3(0, 0, 4));
  EXPECT_NEAR(enemy.GetNode().Position().z, world.z + 4, 1e-4f);
}

TEST_F(HazardsTest, GemsShareOneBurstAndStayHidden) {
  ParticleSystem& particles = MakeEffects();
  Gem& a = MakeGem("A", {1, 2, 3});
  Gem& b = MakeGem("B", {-4, 5, 6});
  a.PlayGetEffect();
  EXPECT_FALSE(a.GetNode().ActiveSelf());
  EXPECT_TRUE(Near(particles.GetNode().Position(), {1, 2, 3}));
  // One burst emits 5 particles. The emitter is shared, so the second gem moves it to its own
  // position and the count rises to 10 while the first 5 are still alive.
  EXPECT_EQ(particles.ParticleCount(), 5u);
  Step();
  b.PlayGetEffect();
  EXPECT_TRUE(Near(particles.GetNode().Position(), {-4, 5, 6}));
  EXPECT_EQ(particles.ParticleCount(), 10u);
  Step();
  // Only the node is switched off. The component still exists, so references to a collected gem
  // stay valid after the step.
  EXPECT_TRUE(Ref<Gem>(&a)) << "a collected gem stays in the scene";
  EXPECT_FALSE(a.GetNode().ActiveInHierarchy());

  // Without an effect manager the gem still hides.
  engine.scene.Destroy(*EffectManager::Singleton->GetGemEffTr()->Parent());
  Gem& c = MakeGem("C", {0, 0, 0});
  c.PlayGetEffect();
  EXPECT_FALSE(c.GetNode().ActiveSelf());
}

TEST_F(HazardsTest, ASecondEffectManagerRemovesItsOwnNode) {
  ParticleSystem& particles = MakeEffects();
  EffectManager* first = EffectManager::Singleton.Get();
  Node& other = engine.scene.CreateNode("OtherEffects");
  other.AddComponent<EffectManager>();
  // The second manager's node is already gone when AddComponent returns, with no step in between,
  // so neither the node nor the new component may be used after that call.
  EXPECT_FALSE(Ref<Node>(&other));
  EXPECT_EQ(EffectManager::Singleton.Get(), first);
  // The surviving manager must still be wired to its emitter: one call gives one burst of 5.
  first->PlayGetGemEff({7, 0, 0});
  EXPECT_EQ(particles.ParticleCount(), 5u);
}

TEST_F(HazardsTest, TheRelayCallsEveryHandlerWithTheEnteringVolume) {
  Node& sensor = engine.scene.CreateNode("Sensor");
  auto& trigger = sensor.AddComponent<SphereCollider>();
  trigger.SetTrigger(true);
  auto& relay = sensor.AddComponent<CollisionChecker>();
  BoxCollider& box = MakeBox("Box", LayerNo::DEFAULT, {50, 0, 0});

  std::vector<std::string> heard;
  // The count is 2 only during the first round, so the late handler is added once; afterwards the
  // count is 3 and the condition fails. Adding to the list while it is being called must neither
  // upset that round nor extend it.
  relay.OnEnter.Add([&](Collider& c) {
    heard.push_back("first:" + c.GetNode().Name());
    // Added while calling: hears only the next volume.
    if (relay.OnEnter.Count() == 2)
      relay.OnEnter.Add([&](Collider& v) { heard.push_back("late:" + v.GetNode().Name()); });
  });
  relay.OnEnter.Add([&](Collider& c) { heard.push_back("second:" + c.GetNode().Name()); });
  // A step with the box still outside, so that moving it to the origin afterwards is a true entry.
  Step();
  box.GetNode().SetPosition({0, 0, 0});
  Step();
  EXPECT_EQ(heard, (std::vector<std::string>{"first:Box", "second:Box"}));

  heard.clear();
  // Out and in again, with a step after each move, gives the second entry that the late handler is
  // waiting for.
  box.GetNode().SetPosition({50, 0, 0});
  Step();
  box.GetNode().SetPosition({0, 0, 0});
  Step();
  EXPECT_EQ(heard, (std::vector<std::string>{"first:Box", "second:Box", "late:Box"}));

  // A handler that destroys the relay's node ends the round.
  heard.clear();
  Node& once = engine.scene.CreateNode("Once");
  const Ref<Node> onceRef(&once);
  once.SetPosition({100, 0, 0});
  once.AddComponent<SphereCollider>().SetTrigger(true);
  auto& onceRelay = once.AddComponent<CollisionChecker>();
  // The relay and its handler list go away with the node in the middle of the call, so the handler
  // after this one must not run. The Ref taken earlier is what tells that the node has gone.
  onceRelay.OnEnter.Add([&](Collider&) { engine.scene.Destroy(once); });
  onceRelay.OnEnter.Add([&](Collider& c) { heard.push_back("after:" + c.GetNode().Name()); });
  box.GetNode().SetPosition({100, 0, 0});
  Step();
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(onceRef);
}

TEST_F(HazardsTest, ARelayHandlerAddedWithAnOwnerEndsWithIt) {
  Node& sensor = engine.scene.CreateNode("Sensor");
  sensor.AddComponent<SphereCollider>().SetTrigger(true);
  auto& relay = sensor.AddComponent<CollisionChecker>();
  Node& owner = engine.scene.CreateNode("Owner");
  BoxCollider& box = MakeBox("Box", LayerNo::DEFAULT, {50, 0, 0});
  std::vector<std::string> heard;
  relay.OnEnter.Add(owner, [&](Collider&) { heard.push_back("owned"); });
  relay.OnEnter.Add([&](Collider&) { heard.push_back("kept"); });
  // The owner is destroyed before anything enters, so its handler must never be heard. The count
  // of 1 at the end shows that it was also removed from the list, and not merely skipped.
  engine.scene.Destroy(owner);
  Step();
  box.GetNode().SetPosition({0, 0, 0});
  Step();
  EXPECT_EQ(heard, (std::vector<std::string>{"kept"}));
  EXPECT_EQ(relay.OnEnter.Count(), 1u);
}

}  // namespace
}  // namespace sky

// The group's contacts, delivered by the real physics: members' trigger volumes touching
// waiting humans, obstructions, enemies and gems.
#include <gtest/gtest.h>

#include <algorithm>

#include "level/StageGemCounter.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/sdk/Haptics.h"
#include "player/EffectManager.h"
#include "player/PlayerGroup.h"
#include "player/PlayerTestKit.h"
#include "services/HapticActiveManager.h"
#include "services/TotalCoin.h"

namespace sky {
namespace {

using test::Near;

// Fixture with one empty group spawned from its template and a counter for gems. The tests form
// the group, move one thing onto a member and let a frame deliver the contact; `failures` counts
// the OnFailure events.
class GroupContactTest : public test::PlayerTest {
 protected:
  GroupContactTest() {
    Node& services = engine.scene.CreateNode("Services");
    counter = &services.AddComponent<StageGemCounter>();
    services.AddComponent<HapticActiveManager>();
    Node* node = Spawn(engine, TemplateRef{"player_group"});
    EXPECT_NE(node, nullptr);
    node->SetPosition({0, 10, 0});
    group = node->GetComponent<PlayerGroup>();
    group->OnFailure.Add([this] { ++failures; });
  }

  // The mode is set while the group is still empty, so Init lays the members out for it at once.
  // The returned list keeps the original order, top first, even after the group has lost members.
  std::vector<Ref<Human>> Form(int count, PlayerMode mode = PlayerMode::Rail) {
    group->SetMode(mode);
    auto humans = SpawnHumans(count);
    group->Init(humans);
    Step();  // the members take their places in the physics world
    return humans;
  }

  /// Moves `thing` onto the middle of `human`'s body and runs the frame that reports the contact.
  void Touch(Node& thing, const Human& human) {
    // The point is given in the human's own space, so it stays on the body while the chain is
    // tilted.
    thing.SetPosition(human.GetNode().TransformPoint({0, 0.95f, 0}));
    Step();
  }
  /// The same for an enemy, whose body rises from its feet.
  void Touch(Enemy& enemy, const Human& human) {
    enemy.GetNode().SetPosition(human.GetNode().TransformPoint({0, 0.95f - 0.8f, 0}));
    Step();
  }
  // Runs a frame with the thing far off, so the contact ends and the next Touch counts as a new
  // enter.
  void MoveAway(Node& thing) {
    thing.SetPosition({100, -100, 100});
    Step();
  }

  int Impacts() { return engine.Get<Haptics>().ImpactCount(); }
  Node& G() { return group->GetNode(); }

  PlayerGroup* group = nullptr;
  StageGemCounter* counter = nullptr;
  int failures = 0;
};

// `hit` is an index from the top. The touched human falls with everyone below it, so `remaining`
// equals `hit`: touching index 1 of three leaves 1.
struct HitCase {
  const char* name;
  int hit;
  PlayerMode mode;
  int remaining;
  bool tilt;
};

// The chain tilts only if it is on the rail and someone is left on it, so TopOnRail and both
// ground rows expect no tilt.
const HitCase kHits[] = {
    {"TopOnRail", 0, PlayerMode::Rail, 0, false},     {"MiddleOnRail", 1, PlayerMode::Rail, 1, true},
    {"BottomOnRail", 2, PlayerMode::Rail, 2, true},   {"BottomOnGround", 2, PlayerMode::Ground, 2, false},
    {"TopOnGround", 0, PlayerMode::Ground, 0, false},
};

class GroupHit : public GroupContactTest, public testing::WithParamInterface<HitCase> {};

TEST_P(GroupHit, KnocksOffTheTouchedHumanAndEveryoneBelow) {
  const HitCase& c = GetParam();
  auto h = Form(3, c.mode);
  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0});
  // Read before the hit. h[2] is the bottom human and falls in every row of the table, so its drop
  // can be checked whichever human is touched.
  const float bottomY = h[2]->GetNode().Position().y;
  Touch(beam.GetNode(), *h[c.hit]);

  ASSERT_EQ(group->Count(), c.remaining);
  for (int i = 0; i < c.remaining; ++i) EXPECT_EQ(group->Humans()[i], h[i]);
  ASSERT_EQ(static_cast<int>(group->Deads().size()), 3 - c.hit);
  for (int i = c.hit; i < 3; ++i) {
    Human& dead = *h[i];
    EXPECT_EQ(group->Deads()[i - c.hit], h[i]) << "in order, from the touched one down";
    EXPECT_EQ(dead.GetNode().Layer(), LayerNo::DEAD);
    // Off the group's node and no longer kinematic, the dead neither swing with the chain nor hold
    // their place; the physics lets them fall.
    EXPECT_EQ(dead.GetNode().Parent(), nullptr);
    EXPECT_FALSE(dead.GetRigidbody()->IsKinematic());
    EXPECT_EQ(dead.GetAnimator()->CurrentStateName(), "FALL");
  }
  EXPECT_EQ(failures, c.remaining == 0 ? 1 : 0);
  EXPECT_EQ(group->attackedSeq.IsPlaying(), c.tilt);

  // The dead fall away from the beam, which touches nothing more.
  Step(30);
  EXPECT_EQ(group->Count(), c.remaining);
  EXPECT_EQ(failures, c.remaining == 0 ? 1 : 0);
  EXPECT_LT(h[2]->GetNode().Position().y, bottomY - 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Obstruction, GroupHit, testing::ValuesIn(kHits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupContactTest, TheTiltSwingsTheChainBackAndReturns) {
  auto h = Form(3);
  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0});
  Touch(beam.GetNode(), *h[2]);
  // Touch has already run one frame, so this makes 18 frames at 60 a second: 18 / 60 = 0.3 s.
  Step(17);  // 0.3 s: the out tween has ended
  EXPECT_NEAR(QuatToEuler(G().LocalRotation()).x, 45.0f, 0.5f);
  Step(40);
  EXPECT_FALSE(group->attackedSeq.IsPlaying());
  EXPECT_TRUE(Near(G().LocalEulerAngles(), {0, 0, 0}, 1e-3f));
}

TEST_F(GroupContactTest, ASecondHitStopsTheFirstTiltWhereItIs) {
  auto h = Form(3);
  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0});
  Touch(beam.GetNode(), *h[2]);
  MoveAway(beam.GetNode());
  // Touch and MoveAway ran a frame each, so about 6 frames, or 0.1 s of the 0.3 s swing, have
  // passed. The bounds below make sure that the second hit lands in mid-swing.
  Step(4);
  // Keeps hold of the first tilt, since the group puts another sequence in attackedSeq at the next
  // hit.
  Sequence first = group->attackedSeq;
  ASSERT_TRUE(first.IsPlaying());
  const float tilted = QuatToEuler(G().LocalRotation()).x;
  ASSERT_GT(tilted, 5.0f);
  ASSERT_LT(tilted, 44.0f);

  // A hit on the middle human, from where the chain is now.
  beam.GetNode().SetPosition(h[1]->GetNode().TransformPoint({0, 0.95f, 0}));
  // Steps the physics alone, not a whole frame: the contact is delivered, but the new tilt has not
  // advanced yet, so the angle can be compared with the one just read.
  engine.Get<PhysicsWorld>().Step();
  EXPECT_FALSE(first.IsPlaying());
  EXPECT_FALSE(first.IsComplete());
  EXPECT_NE(group->attackedSeq, first);
  EXPECT_TRUE(group->attackedSeq.IsPlaying());
  EXPECT_EQ(group->Count(), 1);
  EXPECT_NEAR(QuatToEuler(G().LocalRotation()).x, tilted, 0.01f) << "nothing jumps";
}

// A hit in Ground mode starts no tilt of its own but still stops the one begun on the rail, and
// nothing turns the node back afterwards.
TEST_F(GroupContactTest, OnTheRooftopsAStoppedTiltLeavesTheGroupNodeWhereItStopped) {
  auto h = Form(3);
  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0});
  Touch(beam.GetNode(), *h[2]);
  MoveAway(beam.GetNode());
  Step(3);
  group->SetMode(PlayerMode::Ground);
  const Quat tilted = G().LocalRotation();
  Touch(beam.GetNode(), *h[1]);
  EXPECT_FALSE(group->attackedSeq.IsPlaying());
  Step(60);
  // The tolerance is far below one frame of the swing, so the tilt must not advance even in the
  // frame of the hit.
  EXPECT_LT(
      glm::length(Vec4(G().LocalRotation().x, G().LocalRotation().y, G().LocalRotation().z, G().LocalRotation().w) -
                  Vec4(tilted.x, tilted.y, tilted.z, tilted.w)),
      1e-4f);
}

TEST_F(GroupContactTest, OneBeamAcrossTwoMembersInOneStepKnocksEachOffOnce) {
  auto h = Form(3);
  // Tall enough to reach the middle and the bottom human at once.
  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0}, {0.5f, 2.5f, 0.5f});
  beam.GetNode().SetPosition(
      (h[1]->GetNode().TransformPoint({0, 0.95f, 0}) + h[2]->GetNode().TransformPoint({0, 0.95f, 0})) * 0.5f);
  // Both contacts arrive in the same step. A hit on the middle human already takes the bottom one
  // down, so the bottom one's own contact must add nothing: two dead, not three.
  Step();
  EXPECT_EQ(group->Count(), 1);
  ASSERT_EQ(group->Deads().size(), 2u);
  EXPECT_EQ(group->Deads()[0], h[1]);
  EXPECT_EQ(group->Deads()[1], h[2]);
  EXPECT_EQ(failures, 0);
}

TEST_F(GroupContactTest, AnEnemyCatchesTheTouchedHumanOnceAndThenAbsorbsContacts) {
  auto h = Form(3);
  Enemy& enemy = MakeEnemy("Enemy", {50, 0, 0}, 0.3f);
  Step();
  Touch(enemy, *h[1]);
  EXPECT_TRUE(enemy.IsCatching);
  // The enemy now hangs on the human it caught, kinematic and with its animation stopped, so it is
  // carried along with that human.
  EXPECT_EQ(enemy.GetNode().Parent(), &h[1]->GetNode());
  EXPECT_TRUE(enemy.rigidbody->IsKinematic());
  EXPECT_EQ(enemy.GetAnimator()->Speed(), 0.0f);
  EXPECT_EQ(group->Count(), 1);
  EXPECT_TRUE(group->attackedSeq.IsPlaying());

  // A caught enemy that reaches the last member costs nothing.
  Enemy& caught = MakeEnemy("Caught", {50, 0, 0}, 0.3f);
  // Set by hand in place of a real catch. h[0] is the last member, so if this contact counted, the
  // group would be empty and OnFailure would fire.
  caught.IsCatching = true;
  Step();
  Touch(caught, *h[0]);
  EXPECT_EQ(group->Count(), 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(caught.GetNode().Parent(), nullptr);
}

TEST_F(GroupContactTest, AGemTouchedByTwoMembersInOneStepCountsOnce) {
  Node& effects = engine.scene.CreateNode("Effects");
  Node& burst = engine.scene.CreateNode("Burst", &effects);
  auto& particles = burst.AddComponent<ParticleSystem>();
  // Long enough for the particles of the burst to be alive still when they are counted.
  particles._startLifetime = 5;
  auto& manager = effects.AddComponent<EffectManager>();
  manager._GetGemEff = &particles;

  auto h = Form(3);
  Gem& gem = MakeGem("Gem", {50, 0, 0}, {0.5f, 2.5f, 0.5f});
  const Vec3 at =
      (h[1]->GetNode().TransformPoint({0, 0.95f, 0}) + h[2]->GetNode().TransformPoint({0, 0.95f, 0})) * 0.5f;
  gem.GetNode().SetPosition(at);
  Step();
  // The second member's contact finds the gem already taken, so the counter, the coins, the
  // haptics and the burst all show a single pickup.
  EXPECT_EQ(counter->GemCount(), 1);
  EXPECT_EQ(TotalCoin::Value(), 1);
  EXPECT_EQ(Impacts(), 1);
  EXPECT_TRUE(gem.IsAlreadyGotten);
  EXPECT_FALSE(gem.GetNode().ActiveSelf());
  EXPECT_EQ(particles.ParticleCount(), 5u);
  EXPECT_TRUE(Near(burst.Position(), at));
  EXPECT_EQ(group->Count(), 3);
}

TEST_F(GroupContactTest, ARecruitBecomesTheNewTopWithFeedback) {
  auto h = Form(2);
  Human& waiting = SpawnHuman("Waiting");
  waiting.GetNode().SetLayer(LayerNo::NOT_MEMBER);
  waiting.GetNode().SetEulerAngles({0, 40, 0});
  waiting.GetNode().SetPosition({50, 0, 0});
  Step();
  const int impacts = Impacts();
  // The contact is with the bottom human, yet the recruit goes in at the top and the old members
  // move down one index.
  Touch(waiting.GetNode(), *h[1]);

  ASSERT_EQ(group->Count(), 3);
  EXPECT_EQ(group->Humans()[0], Ref<Human>(&waiting));
  EXPECT_EQ(group->Humans()[1], h[0]);
  EXPECT_EQ(waiting.GetNode().Parent(), &G());
  EXPECT_EQ(waiting.GetNode().Layer(), LayerNo::MEMBER);
  EXPECT_TRUE(Near(waiting.GetNode().LocalEulerAngles(), {0, 0, 0}, 1e-3f));
  EXPECT_EQ(waiting.GetCollisionChecker()->OnEnter.Count(), 1u);
  EXPECT_EQ(waiting.IK()->Left(), &G()) << "the recruit hangs from the pole";
  EXPECT_EQ(h[0]->IK()->Left(), &waiting.LeftFoot()) << "the old top holds the recruit's feet";
  EXPECT_TRUE(group->TopOnGround());
  EXPECT_TRUE(G().Find("GetEff")->GetComponent<ParticleSystem>()->IsPlaying());
  EXPECT_EQ(Impacts(), impacts + 1);

  // The recruit reports for the group from now on.
  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0});
  // The recruit is index 0, so a hit on it takes all three down. That the group hears of it shows
  // that joining also connected the recruit's collision checker.
  Touch(beam.GetNode(), waiting);
  EXPECT_EQ(group->Count(), 0);
  EXPECT_EQ(failures, 1);
}

TEST_F(GroupContactTest, HumansThatLeftTheGroupStillCollectButAreNotHit) {
  auto h = Form(3);
  // Pull leaves the human's collision checker connected, so its contacts still reach the group,
  // which must ignore the hazards among them but take the gems.
  auto pulled = group->Pull(1);
  ASSERT_EQ(pulled.size(), 1u);
  Human& gone = *pulled[0];
  // Away from the re-formed chain, whose new top hangs where the pulled one did.
  gone.GetNode().SetPosition({20, 10, 0});
  Step();

  BoxCollider& beam = MakeBox("Beam", LayerNo::OBSTRUCTION, {50, 0, 0});
  Touch(beam.GetNode(), gone);
  MoveAway(beam.GetNode());
  EXPECT_EQ(group->Count(), 2);
  EXPECT_NE(gone.GetNode().Layer(), LayerNo::DEAD);

  Enemy& enemy = MakeEnemy("Enemy", {50, 0, 0}, 0.3f);
  Step();
  Touch(enemy, gone);
  EXPECT_FALSE(enemy.IsCatching);
  EXPECT_EQ(group->Count(), 2);

  Gem& gem = MakeGem("Gem", {50, 0, 0});
  Touch(gem.GetNode(), gone);
  EXPECT_EQ(counter->GemCount(), 1);

  // A knocked-off human's report (the physics keeps the dead away from hazards anyway).
  Touch(beam.GetNode(), *h[2]);
  // The members were h[1] and h[2], so the hit took the bottom one and left one.
  ASSERT_EQ(group->Count(), 1);
  group->_OnCollision(beam, *h[2]);
  group->_OnCollision(*enemy.GetNode().GetComponent<Collider>(), *h[2]);
  EXPECT_EQ(group->Count(), 1);
  EXPECT_EQ(group->Deads().size(), 1u) << "not knocked off twice";
  EXPECT_FALSE(enemy.IsCatching);
  EXPECT_EQ(failures, 0);
}

TEST_F(GroupContactTest, AHumanAdoptedAgainKeepsOneRelay) {
  auto h = Form(2);
  // A second relay on the same checker would report one contact twice, so Init must not add to the
  // one that is there.
  group->Init(h);  // the same members handed over again
  for (auto& m : h) EXPECT_EQ(m->GetCollisionChecker()->OnEnter.Count(), 1u);

  // A former member recruited back from beside the rails.
  Human& gone = *group->Pull(1)[0];
  // A pulled human keeps the MEMBER layer and its relay. The layer is changed by hand to make it a
  // waiting human again, and joining must not add a second relay.
  gone.GetNode().SetLayer(LayerNo::NOT_MEMBER);
  gone.GetNode().SetPosition({50, 0, 0});
  Step();
  Touch(gone.GetNode(), *h[1]);
  ASSERT_EQ(group->Count(), 2);
  EXPECT_EQ(group->Humans()[0], Ref<Human>(&gone));
  EXPECT_EQ(gone.GetCollisionChecker()->OnEnter.Count(), 1u);
}

}  // namespace
}  // namespace sky

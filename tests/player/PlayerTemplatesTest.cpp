// The shipped human, enemy, gem, obstruction and burst templates, on the shipped layer matrix.
#include <gtest/gtest.h>

#include "level/StageGemCounter.h"
#include "platform/anim/Animator.h"
#include "platform/data/Spawn.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Engine.h"
#include "player/EffectManager.h"
#include "player/Enemy.h"
#include "player/Gem.h"
#include "player/LayerNo.h"
#include "player/PlayerGroup.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Spawns the real templates from the source tree's data folder and builds groups out of them, so a
// change to that data can fail these tests with no change in code.
class PlayerTemplatesTest : public testing::Test {
 protected:
  PlayerTemplatesTest() {
    // Both folders are set before the physics world is first asked for, so that it is set up with
    // the shipped data.
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = dir.Path();
    engine.Get<PhysicsWorld>();
  }
  Node& Make(const std::string& name) {
    Node* node = Spawn(engine, TemplateRef{name});
    EXPECT_NE(node, nullptr) << name;
    return *node;
  }
  PlayerGroup& Group(int count, PlayerMode mode) {
    Node& node = engine.scene.CreateNode("Group");
    node.SetPosition({0, 12, 0});
    auto& group = node.AddComponent<PlayerGroup>();
    std::vector<Ref<Human>> humans;
    for (int i = 0; i < count; ++i) humans.emplace_back(Make("humans/human").GetComponent<Human>());
    group.SetMode(mode);
    group.Init(humans);
    return group;
  }
  static Vec3 Mid(const Vec3& a, const Vec3& b) { return (a + b) * 0.5f; }

  test::TempDir dir;
  // Declared after `dir`, so the engine is destroyed first, while its user folder still exists.
  Engine engine;
};

TEST_F(PlayerTemplatesTest, TheHumanIsATriggerHeldByPhysicsUntilDeathWithFootPointsAndAPounceArea) {
  Human& h = *Make("humans/human").GetComponent<Human>();
  Node& n = h.GetNode();
  // Asserted, not just expected, because the lines below dereference these parts.
  ASSERT_TRUE(h.GetAnimator() && h.IK() && h.GetCollisionChecker() && h.GetRigidbody());
  EXPECT_TRUE(h.GetAnimator()->HasState("HANG_IDLE_MOVER") && h.GetAnimator()->HasState("DANCE"));
  EXPECT_EQ(&h.GetCollisionChecker()->GetNode(), &n);
  // As a kinematic trigger without gravity, a human reports what it touches but is neither pushed
  // by it nor pulled down.
  EXPECT_TRUE(n.GetComponent<Collider>()->IsTrigger());
  EXPECT_TRUE(h.GetRigidbody()->IsKinematic());
  EXPECT_FALSE(h.GetRigidbody()->UseGravity());
  // The next human in a chain is placed from these two points. If they were the human's own node,
  // it would be hung from there and not from the feet.
  EXPECT_NE(&h.LeftFoot(), &n);
  EXPECT_NE(&h.RightFoot(), &n);
  EXPECT_LT(h.LeftFoot().LocalPosition().x, h.RightFoot().LocalPosition().x);
  Node* area = n.Find("FindArea");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->Layer(), LayerNo::ENEMY_FIND_AREA);
  EXPECT_TRUE(area->GetComponent<Collider>()->IsTrigger());

  Node& enemy = Make("humans/enemy");
  EXPECT_EQ(enemy.Layer(), LayerNo::ENEMY);
  Enemy& e = *enemy.GetComponent<Enemy>();
  ASSERT_TRUE(e.GetCollisionChecker() && e.rigidbody && e.GetAnimator());
  EXPECT_NE(&e.GetCollisionChecker()->GetNode(), &enemy) << "the detection volume is its own";
  EXPECT_TRUE(e.GetCollisionChecker()->GetNode().GetComponent<Collider>()->IsTrigger());
  EXPECT_TRUE(e.rigidbody->IsKinematic());
  EXPECT_TRUE(e.GetAnimator()->HasState("ENEMY_CATCH"));

  EXPECT_EQ(Make("hazards/obstruction").Layer(), LayerNo::OBSTRUCTION);
  Node& gem = Make("hazards/gem");
  EXPECT_EQ(gem.Layer(), LayerNo::GEM);
  EXPECT_NE(gem.GetComponent<Gem>(), nullptr);
  EXPECT_NE(Make("hazards/gem_burst").GetComponent<EffectManager>()->GetGemEff(), nullptr);
}

TEST_F(PlayerTemplatesTest, TheOffsetsMakeTheChainHoldTogether) {
  // On the pole: the top's wrists at the bar, each other's hands at the ankles above.
  PlayerGroup& rail = Group(4, PlayerMode::Rail);
  // Lets the poses run for 30 frames before the bones are measured.
  engine.RunFrames(30);
  const auto& r = rail.Humans();
  const Animator& top = *r[0]->GetAnimator();
  const Vec3 wrists = Mid(top.BonePosition(HumanBone::LeftHand), top.BonePosition(HumanBone::RightHand));
  EXPECT_LT(std::abs(wrists.y - rail.GetNode().Position().y), 0.2f);
  for (std::size_t i = 1; i < r.size(); ++i) {
    const Animator& a = *r[i]->GetAnimator();
    const Vec3 grip = Mid(r[i - 1]->LeftFoot().Position(), r[i - 1]->RightFoot().Position());
    EXPECT_LT(glm::length(Mid(a.BonePosition(HumanBone::LeftHand), a.BonePosition(HumanBone::RightHand)) - grip),
              0.25f);
  }
  // Clears the place for the tower, which is formed at the same point. `r` and `top` refer into
  // this group and must not be used after it.
  engine.scene.Destroy(rail.GetNode());

  // On the roofs: each human's feet stand on the shoulders of the one below.
  PlayerGroup& tower = Group(3, PlayerMode::Ground);
  tower.PlayRunMotion();
  engine.RunFrames(30);
  const auto& t = tower.Humans();
  for (std::size_t i = 1; i < t.size(); ++i) {
    // The list runs from the top down here as well, so t[i] stands below t[i - 1] and its
    // shoulders carry the other's feet.
    const Animator& below = *t[i]->GetAnimator();
    const Vec3 shoulders =
        Mid(below.BonePosition(HumanBone::LeftUpperArm), below.BonePosition(HumanBone::RightUpperArm));
    const Vec3 feet = Mid(t[i - 1]->LeftFoot().Position(), t[i - 1]->RightFoot().Position());
    EXPECT_LT(std::abs(feet.y - shoulders.y), 0.25f) << i;
    EXPECT_LT(HorizontalLength(feet - shoulders), 0.3f) << i;
  }
}

TEST_F(PlayerTemplatesTest, TheShippedLayersLetMembersMeetHazardsAndPounceAreasMeetEnemies) {
  // Has to exist before the gem is touched, as the pickup is counted here and read back through
  // Singleton.
  engine.scene.CreateNode("Counter").AddComponent<StageGemCounter>();
  PlayerGroup& group = Group(3, PlayerMode::Rail);
  int failures = 0;
  group.OnFailure.Add([&] { ++failures; });
  engine.RunFrames(1);
  // A copy, not a reference: the group drops members from its own list as they are lost, while the
  // indexes used here must go on meaning the original three.
  const auto h = group.Humans();
  auto body = [&](int i) { return h[i]->GetNode().TransformPoint({0, 1, 0}); };

  Node& gem = Make("hazards/gem");
  gem.SetPosition(body(0));
  engine.RunFrames(1);
  EXPECT_EQ(StageGemCounter::Singleton->GemCount(), 1);

  // The enemy stands ahead of the bottom human; the pounce area reaches its eye first.
  Node& enemy = Make("humans/enemy");
  Enemy& e = *enemy.GetComponent<Enemy>();
  enemy.SetPosition(h[2]->GetNode().Position() + Vec3(0, 0, 8));
  engine.RunFrames(1);
  // The enemy starts 8 units ahead and comes 0.1 closer each frame, so 120 frames would cover 12
  // units, more than enough to meet the human. The loop ends at the catch, and the limit ends it
  // if none comes.
  for (int f = 0; f < 120 && !e.IsCatching; ++f) {
    enemy.SetPosition(enemy.Position() - Vec3(0, 0, 0.1f));
    engine.RunFrames(1);
  }
  EXPECT_EQ(e.GetAnimator()->CurrentStateName(), "ENEMY_CATCH");
  EXPECT_TRUE(e.IsCatching);
  // The enemy caught the bottom human, with nobody below it, so one is lost and two stay.
  EXPECT_EQ(group.Count(), 2);

  Node& beam = Make("hazards/obstruction");
  // Put on the top human, so both that are left fall together and the failure is raised once.
  beam.SetPosition(body(0));
  engine.RunFrames(1);
  EXPECT_EQ(group.Count(), 0);
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace sky

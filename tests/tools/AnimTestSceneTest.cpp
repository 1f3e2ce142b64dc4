/*
 * Builds the animation test scene in an engine for each test, steps it by a fixed number of frames
 * and checks what it has become by then. State changes are read from the captured trace, while
 * poses, positions and particles are read from the live nodes. The tests depend on the scene's
 * timetable, so a change to its timing moves the moments they sample.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "tools/AnimTestScene.h"

namespace sky {
namespace {

// The state names requested for `node`, in order, from the captured trace.
std::vector<std::string> Requests(const Engine& engine, const std::string& node) {
  std::vector<std::string> out;
  // Repeats are kept, so a state that returns in a later round appears again in the result.
  for (const TraceRecord& r : engine.trace.RecordsOfType("anim"))
    if (r.Str("node") == node) out.push_back(r.Str("state"));
  return out;
}

class AnimTestSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    // Capturing starts before the scene is built, so that requests made during the build would be
    // recorded too.
    engine.trace.Capture();
    BuildAnimTestScene(engine.scene);
    human = engine.scene.Find("AnimTest/Bar/Human");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use both pointers
    // unchecked.
    ASSERT_NE(human, nullptr);
    anim = human->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
  }
  // Rounds to the nearest whole frame at 60 per second: 13.4 s gives 804. Calls add up within a
  // test.
  void RunSeconds(float s) { engine.RunFrames(static_cast<int>(s * 60 + 0.5f)); }
  Engine engine;
  Node* human = nullptr;
  Animator* anim = nullptr;
};

TEST_F(AnimTestSceneTest, TheHumanGoesThroughAllTenStatesAndTheEnemyThroughItsTwo) {
  RunSeconds(16);
  // Eleven entries: the ten states of one round, then the first state of the next, which has begun
  // by 16 s.
  const std::vector<std::string> expected{
      "HANG_IDLE_MOVER", "HANG_IDLE", "MOVE_LEFT", "MOVE_RIGHT", "FALL",           "RUN",
      "TAKE_ON",         "WOB",       "FLIP",      "DANCE",      "HANG_IDLE_MOVER"};
  EXPECT_EQ(Requests(engine, "AnimTest/Bar/Human"), expected);
  const auto enemy = Requests(engine, "AnimTest/Enemy");
  ASSERT_GE(enemy.size(), 4u);
  EXPECT_EQ(enemy[0], "ENEMY_IDLE");
  EXPECT_EQ(enemy[1], "ENEMY_CATCH");
  EXPECT_EQ(enemy[2], "ENEMY_IDLE");
  // One sound record for each state the human requested, the repeated first one included.
  EXPECT_EQ(engine.trace.RecordsOfType("sound").size(), expected.size());
}

TEST_F(AnimTestSceneTest, HangingFeetSitOnTheFootPointsAndHandsNearTheGrips) {
  RunSeconds(1);  // hanging from the moving pole, IK on
  ASSERT_EQ(anim->CurrentStateName(), "HANG_IDLE_MOVER");
  const Node* leftFoot = human->Find("LeftFootPoint");
  const Node* rightFoot = human->Find("RightFootPoint");
  EXPECT_LT(glm::length(anim->BonePosition(HumanBone::LeftFoot) - leftFoot->Position()), 0.001f);
  EXPECT_LT(glm::length(anim->BonePosition(HumanBone::RightFoot) - rightFoot->Position()), 0.001f);
  // Hands at weight 0.6 start from an arms-up pose that nearly reaches already.
  const Node* gripL = engine.scene.Find("AnimTest/Bar/GripL");
  const Node* gripR = engine.scene.Find("AnimTest/Bar/GripR");
  EXPECT_LT(glm::length(anim->BonePosition(HumanBone::LeftHand) - (gripL->Position() + Vec3(-0.025f, 0.1f, 0))), 0.1f);
  EXPECT_LT(glm::length(anim->BonePosition(HumanBone::RightHand) - (gripR->Position() + Vec3(0.025f, 0.1f, 0))), 0.1f);
}

TEST_F(AnimTestSceneTest, TheFlipCarriesTheHumanOffAndTheNextRoundBringsItBack) {
  const Vec3 home = human->LocalPosition();
  RunSeconds(13.4f);  // the flip began at 12 s and is over
  ASSERT_EQ(anim->CurrentStateName(), "FLIP");
  EXPECT_NEAR(human->LocalPosition().z - home.z, 1.2f, 0.01f);
  RunSeconds(2);  // dance, then the round starts again
  EXPECT_EQ(anim->CurrentStateName(), "HANG_IDLE_MOVER");
  // Exact equality: the new round must restore the starting position without any drift.
  EXPECT_EQ(human->LocalPosition(), home);
  EXPECT_FALSE(anim->ApplyRootMotion());
}

TEST_F(AnimTestSceneTest, EachRoundTiltsTheBarAndBurstsParticles) {
  const Node* bar = engine.scene.Find("AnimTest/Bar");
  const auto* burst = engine.scene.Find("AnimTest/Burst")->GetComponent<ParticleSystem>();
  RunSeconds(0.3f);
  // A rotation's w is the cosine of half its angle, so 45 degrees gives about 0.924. The absolute
  // value treats q and -q as the same turn, and the cap keeps rounding above 1 from making acos
  // return NaN.
  EXPECT_NEAR(glm::degrees(2 * std::acos(std::min(1.0f, std::abs(bar->LocalRotation().w)))), 45, 0.5f);
  EXPECT_EQ(burst->ParticleCount(), 5u);
  RunSeconds(0.7f);
  EXPECT_EQ(bar->LocalRotation(), kIdentity);
  EXPECT_EQ(burst->ParticleCount(), 0u) << "the first burst has died";
}

}  // namespace
}  // namespace sky

/*
 * Checks that playing and stopping the tower's clear effects drives its particle systems and its
 * chest together, and that a reward block's effect copes with gaps in its particle list. The tower
 * cases spawn a prefab from the test fixtures, then read the outcome from particle state, recorded
 * animation requests and the lid's actual rotation. The block case builds its nodes by hand and
 * needs no fixture data.
 */
#include <gtest/gtest.h>

#include "level/EndRewardBlock.h"
#include "level/EndRewardTower.h"
#include "level/LevelTestSupport.h"
#include "platform/anim/Animator.h"
#include "platform/data/Spawn.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

class EndRewardTowerTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.dataDir = SKY_FIXTURES_DIR "/level";
    engine.trace.Capture();
    Node* node = Spawn(engine, {"endreward/tower"});
    // A fatal failure here keeps the test body from running, so the tests can use the pointers
    // unchecked.
    ASSERT_TRUE(node);
    tower = node->GetComponent<EndRewardTower>();
    ASSERT_TRUE(tower);
    lid = node->Find("Chest/Lid");
    ASSERT_EQ(tower->_clearEffs.size(), 2u);
  }
  int ChestRequests(const char* state) const {
    int n = 0;
    // Counts requests in the captured trace rather than reading the current state, so a repeated
    // request would show up as 2.
    for (const TraceRecord& r : engine.trace.RecordsOfType("anim"))
      n += r.Has({{"node", "Tower/Chest"}, {"state", state}});
    return n;
  }
  // A rotation's w is the cosine of half its angle, so w = 0.574 gives 2 * 55 = 110 degrees. The
  // abs treats q and -q as the same rotation, and the min keeps rounding above 1 from making acos
  // return NaN.
  float LidAngle() const { return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(lid->LocalRotation().w)))); }

  Engine engine;
  EndRewardTower* tower = nullptr;
  Node* lid = nullptr;
};

TEST_F(EndRewardTowerTest, StopOnEffectsThatNeverPlayedLeavesThemStoppedAndEmptyAndClosesTheChest) {
  tower->StopClearEff();
  for (const auto& eff : tower->_clearEffs) {
    EXPECT_FALSE(eff->IsPlaying());
    EXPECT_EQ(eff->ParticleCount(), 0u);
  }
  EXPECT_EQ(ChestRequests("Close"), 1);
  EXPECT_EQ(tower->_chest->CurrentStateName(), "Close");
}

TEST_F(EndRewardTowerTest, PlayOpensTheChestAndStopClearsEveryParticle) {
  tower->PlayClearEff();
  for (const auto& eff : tower->_clearEffs) {
    EXPECT_TRUE(eff->IsPlaying());
    EXPECT_GT(eff->ParticleCount(), 0u);
  }
  EXPECT_EQ(ChestRequests("Open"), 1);
  engine.RunFrames(60);
  EXPECT_NEAR(LidAngle(), 110.0f, 0.5f) << "the lid follows the chest's state";

  tower->StopClearEff();
  for (const auto& eff : tower->_clearEffs) {
    EXPECT_FALSE(eff->IsPlaying());
    EXPECT_EQ(eff->ParticleCount(), 0u) << "live particles are cleared, not left to die";
  }
  EXPECT_EQ(tower->_chest->CurrentStateName(), "Close");
  engine.RunFrames(60);
  EXPECT_NEAR(LidAngle(), 0.0f, 0.5f);
}

TEST(EndRewardBlockTest, EffectPlaysEveryParticleSystemAndSkipsMissingOnes) {
  Engine engine;
  Node& root = engine.scene.CreateNode("Block");
  EndRewardBlock& block = root.AddComponent<EndRewardBlock>();
  ParticleSystem& a = engine.scene.CreateNode("A", &root).AddComponent<ParticleSystem>();
  ParticleSystem& b = engine.scene.CreateNode("B", &root).AddComponent<ParticleSystem>();
  // The null sits between two real systems, so b plays only if the loop carries on past the gap.
  block._particles = {a, nullptr, b};
  block.PlayEffect();
  EXPECT_TRUE(a.IsPlaying());
  EXPECT_TRUE(b.IsPlaying());
  block.SetText("unused");  // no label: nothing to do, nothing breaks
}

}  // namespace
}  // namespace sky

/*
 * Builds stages and end-reward runs from small fixture templates and checks where each block
 * lands. A stage is a chain: a block's start marker goes to the end marker of the block before it,
 * plus the offset of its own step. An end-reward run continues the same idea with a goal, a number
 * of rails and a tower that already stands in the scene and is moved to the end. Steps or settings
 * that cannot be used are expected to leave a log entry while the rest is still built.
 */
#include <gtest/gtest.h>

#include "level/EndRewardBlock.h"
#include "level/EndRewardTower.h"
#include "level/LevelTestSupport.h"
#include "level/StageBlock.h"
#include "level/StageCreator.h"
#include "platform/core/Log.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

using test::ExpectNear;

// The type is left at the event's default, which makes a block.
StageBlockCreateEvent Step(const char* block, Vec3 offset = Vec3(0)) {
  StageBlockCreateEvent e;
  e._Block.name = block;
  e._CreateOffset = offset;
  return e;
}
StageBlockCreateEvent Turn() {
  StageBlockCreateEvent e;
  e._Type = StageBlockCreateEvent::Type::Turn;
  e._Block.name = "blocks/short";  // a turn makes no block even with a template set
  return e;
}

// The space also ends the hex escape, which would otherwise take in any hex digit that followed
// it.
const char* const kTimes = "\xC3\x97 ";  // U+00D7 and a space

class StageCreatorTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.dataDir = SKY_FIXTURES_DIR "/level";
    Node& towerNode = engine.scene.CreateNode("Tower");
    tower = &towerNode.AddComponent<EndRewardTower>();
    creator = &engine.scene.CreateNode("Creator").AddComponent<StageCreator>();
    // The templates are named by hand because this creator is made from code rather than loaded
    // with a scene.
    creator->_goal.name = "endreward/goal";
    creator->_oneRail.name = "endreward/rail";
    creator->_endRewardEndTower = tower;
    // Three colours are fewer than the five rails of a default run, so the tests see the list
    // start over.
    creator->_endRewardColors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  }

  Engine engine;
  EndRewardTower* tower = nullptr;
  StageCreator* creator = nullptr;
};

TEST_F(StageCreatorTest, BlocksChainFromStartMarkerToEndMarkerWithEachStepsOffset) {
  const Vec3 startPos(1, 2, 3);
  StageCreateEvent def;
  // Five steps give three blocks. The Turn at the front and the one in the middle check that
  // neither the start position nor the link between two blocks is disturbed.
  def.Events = {Turn(), Step("blocks/short"), Step("blocks/turned", {0, 1, 0}), Turn(), Step("blocks/roofs")};
  const std::vector<Ref<StageBlock>> blocks = creator->Create(def, startPos);

  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]->BlockType(), StageBlock::Type::Rails);
  EXPECT_EQ(blocks[2]->BlockType(), StageBlock::Type::Buildings);
  ExpectNear(blocks[0]->StartTr()->Position(), startPos);
  // The offset belongs to the step being placed: the second block starts one unit above the first
  // one's end, and the third, with no offset, exactly at the second one's end.
  ExpectNear(blocks[1]->StartTr()->Position(), blocks[0]->EndTr()->Position() + Vec3(0, 1, 0));
  ExpectNear(blocks[2]->StartTr()->Position(), blocks[1]->EndTr()->Position());
  for (const auto& b : blocks) EXPECT_EQ(b->GetNode().Parent(), nullptr) << "spawned at the scene root";

  // Placement is a translation: the turned template keeps its rotation, so it runs along +x.
  EXPECT_NEAR(std::abs(glm::dot(blocks[1]->GetNode().Rotation(), EulerToQuat(Vec3(0, 90, 0)))), 1.0f, 1e-5f);
  // The block is 5 long, and its quarter turn about y puts that length on x.
  ExpectNear(blocks[1]->EndTr()->Position() - blocks[1]->StartTr()->Position(), Vec3(5, 0, 0));

  // Turn steps change nothing: the same steps without them give the same placement.
  StageCreateEvent plain;
  plain.Events = {Step("blocks/short"), Step("blocks/turned", {0, 1, 0}), Step("blocks/roofs")};
  // The first chain stays in the scene, so both can be compared block by block.
  const std::vector<Ref<StageBlock>> again = creator->Create(plain, startPos);
  ASSERT_EQ(again.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(again[i]->GetNode().Position(), blocks[i]->GetNode().Position());
  }

  // Without a start position the chain starts at the origin.
  const std::vector<Ref<StageBlock>> fromOrigin = creator->Create(plain);
  ASSERT_FALSE(fromOrigin.empty());
  ExpectNear(fromOrigin[0]->StartTr()->Position(), Vec3(0));
}

TEST_F(StageCreatorTest, AStepThatCannotMakeAPlaceableBlockIsLoggedAndSkipped) {
  struct Case {
    const char* block;
    const char* why;
  };
  // Each case fails at a later stage: no copy can be made, the copy lacks the component, or the
  // component has no segments and so no end to chain from.
  const Case cases[] = {
      {"blocks/missing", "cannot make a block"},
      {"blocks/plain", "has no StageBlock"},
      {"blocks/nosegments", "has no segments (_objects) leads nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    LogCapture log;
    StageCreateEvent def;
    // The unusable step sits between two good ones, so the last block shows that the chain resumes
    // from the last usable end, with no gap.
    def.Events = {Step("blocks/short"), Step(c.block), Step("blocks/short")};
    const std::vector<Ref<StageBlock>> blocks = creator->Create(def, Vec3(0));
    ASSERT_EQ(blocks.size(), 2u);
    ExpectNear(blocks[1]->StartTr()->Position(), blocks[0]->EndTr()->Position());
    EXPECT_EQ(log.Count(LogLevel::Error, c.why), 1);
    EXPECT_TRUE(log.Contains(c.block));
  }
  // A frame passes before the roots are checked, which leaves time for a removal that waits for
  // the frame's end.
  engine.RunFrames(1);
  for (const auto& root : engine.scene.Roots())
    EXPECT_TRUE(root->Name() != "Plain" && root->Name() != "NoSegments") << "unusable copies are removed";
}

TEST_F(StageCreatorTest, EndRewardRunIsADescendingStaircaseOfLabelledColouredBlocksEndingAtTheTower) {
  const Vec3 startPos(0, 5, 40);
  StageCreateEvent def;  // EndRewardCapacityCount defaults to 5
  const EndRewardTriple run = creator->CreateEndReward(def, startPos);

  ASSERT_TRUE(run.goal);
  ASSERT_EQ(run.rails.size(), 5u);
  // The goal comes first in the run and the five rails follow, which makes six.
  ASSERT_EQ(run.run.size(), 6u);
  EXPECT_EQ(run.run[0].Get(), run.goal->GetStageBlock());
  ExpectNear(run.run[0]->StartTr()->Position(), startPos);
  EXPECT_EQ(run.goal->_text->Text(), std::string(kTimes) + "1");
  EXPECT_EQ(run.goal->_renderers[0]->GetColor(), (Color{0.5f, 0.5f, 0.5f, 1})) << "the goal keeps its colours";

  for (std::size_t k = 1; k < run.run.size(); ++k) {
    SCOPED_TRACE(k);
    // The rails list lacks the goal, so it lags the run by one: run[1] is rails[0].
    const EndRewardBlock& block = *run.rails[k - 1];
    EXPECT_EQ(run.run[k].Get(), block.GetStageBlock());
    ExpectNear(run.run[k]->StartTr()->Position(), run.run[k - 1]->EndTr()->Position() + Vec3(0, -2, 0));
    // The goal is labelled 1, so the rail at k carries k + 1: the first reads 2 and the fifth
    // reads 6.
    EXPECT_EQ(block._text->Text(), std::string(kTimes) + std::to_string(k + 1));
    // Colours are counted from the first rail, not the goal: k = 1, 2, 3 take entries 0, 1, 2, and
    // k = 4 takes entry 0 again.
    const Color expected = creator->_endRewardColors[(k - 1) % 3];
    for (const auto& renderer : block._renderers) EXPECT_EQ(renderer->GetColor(), expected);
  }
  // The tower stands where another block would start, one step of 2 below the last end.
  ExpectNear(tower->Transform().Position(), run.run.back()->EndTr()->Position() + Vec3(0, -2, 0));
  EXPECT_EQ(engine.scene.FindObjectsOfType<EndRewardTower>().size(), 1u) << "the tower is moved, never spawned";
}

TEST_F(StageCreatorTest, RunLengthFollowsTheCapacityAndTheTowerFollowsEachNewRun) {
  struct Case {
    int capacity;
    std::size_t multipliers;
    bool warns;
  };
  // Capacities below 1 are raised to a single rail, with one warning for each run.
  const Case cases[] = {{1, 1, false}, {3, 3, false}, {0, 1, true}, {-4, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    LogCapture log;
    StageCreateEvent def;
    def.EndRewardCapacityCount = c.capacity;
    // Every case starts at a different z (60, 80, 50 and 10), so a tower left at the previous
    // run's end would be noticed.
    const Vec3 startPos(0, 0, 10.0f * static_cast<float>(c.capacity + 5));
    const EndRewardTriple run = creator->CreateEndReward(def, startPos);
    ASSERT_EQ(run.rails.size(), c.multipliers);
    ASSERT_EQ(run.run.size(), c.multipliers + 1);
    EXPECT_EQ(run.rails.back()->_text->Text(), std::string(kTimes) + std::to_string(c.multipliers + 1));
    ExpectNear(tower->Transform().Position(), run.run.back()->EndTr()->Position() + Vec3(0, -2, 0));
    EXPECT_EQ(log.Count(LogLevel::Warning, "EndRewardCapacityCount"), c.warns ? 1 : 0);
  }
}

TEST_F(StageCreatorTest, AMisconfiguredCreatorStillBuildsWhatItCan) {
  LogCapture log;
  // The tower node itself stays in the scene; only the creator's reference to it is cleared, so
  // the tower must still be at the origin afterwards.
  creator->_endRewardEndTower.Reset();
  creator->_endRewardColors.clear();
  StageCreateEvent def;
  def.EndRewardCapacityCount = 2;
  const EndRewardTriple run = creator->CreateEndReward(def, Vec3(0));
  ASSERT_EQ(run.run.size(), 3u);
  EXPECT_EQ(run.rails[0]->_renderers[0]->GetColor(), (Color{1, 1, 1, 1})) << "no colours: template colours stay";
  EXPECT_EQ(log.Count(LogLevel::Error, "_endRewardEndTower"), 1);
  ExpectNear(tower->Transform().Position(), Vec3(0));

  creator->_goal.name = "endreward/missing";
  const EndRewardTriple none = creator->CreateEndReward(def, Vec3(0));
  // The rails hang on the goal's end, so without a goal the whole run stays empty.
  EXPECT_FALSE(none.goal);
  EXPECT_TRUE(none.run.empty());
  EXPECT_TRUE(log.Contains("endreward/missing"));
}

}  // namespace
}  // namespace sky

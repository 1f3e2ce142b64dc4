// Stacks of humans waiting on rooftops: how a stack stands, how it settles when some are taken,
// how a buildings block stands it on its roof, and, on the real game scene with real physics, a
// tower running over the roofs taking them in.
#include <gtest/gtest.h>

#include "level/BuildingsBlock.h"
#include "level/LevelTestSupport.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "level/StageInitializer.h"
#include "level/WaitingTower.h"
#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/scene/Engine.h"
#include "player/GroundRunner.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "player/PlayerGroup.h"
#include "support/GameScene.h"

namespace sky {
namespace {

using test::ExpectNear;

class WaitingTowerTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.dataDir = SKY_FIXTURES_DIR "/level";
    engine.trace.Capture();
  }
  // A rig standing at (0, 4, 10), its humans' parent off to one side.
  WaitingTower& MakeRig(std::size_t humans, Node* parent = nullptr) {
    Scene::BuildScope scope(engine.scene);
    Node& node = engine.scene.CreateNode("Stack" + std::to_string(++_rigs), parent);
    node.SetPosition(Vec3(0, 4, 10));
    Node& humansNode = engine.scene.CreateNode("Humans", &node);
    humansNode.SetLocalPosition(Vec3(5, 3, 0));
    Node& sumple = engine.scene.CreateNode("Sumple", &humansNode);
    WaitingTower& rig = node.AddComponent<WaitingTower>();
    rig._humanParent = humansNode;
    rig._humanSumple = sumple;
    rig._localPosX = -0.6f;
    for (std::size_t i = 0; i < humans; ++i) rig._humanPrefs.push_back({{"humans/stander"}});
    return rig;
  }
  int Requests(const Human& h, const char* state) const {
    int n = 0;
    for (const TraceRecord& r : engine.trace.RecordsOfType("anim"))
      n += r.Has({{"node", h.GetNode().Path()}, {"state", state}});
    return n;
  }

  Engine engine;

 private:
  int _rigs = 0;
};

TEST_F(WaitingTowerTest, AStackStandsOnTheRigPointOnTheNotMemberLayer) {
  for (std::size_t n : {0u, 1u, 3u}) {
    SCOPED_TRACE(n);
    WaitingTower& rig = MakeRig(n);
    EXPECT_FLOAT_EQ(rig._humanParent->LocalPosition().x, -0.6f) << "the rig's sideways place is set at creation";
    engine.RunFrames(1);

    EXPECT_FALSE(rig._humanSumple->ActiveSelf());
    const std::vector<Human*> humans = rig.Waiting();
    ASSERT_EQ(humans.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const Human& h = *humans[i];
      EXPECT_EQ(h.GetNode().Layer(), LayerNo::NOT_MEMBER);
      EXPECT_EQ(h.IK()->FootIK(), i + 1 < n) << "the bottom one stands on the roof, the others on shoulders";
      if (i > 0) {
        EXPECT_EQ(h.IK()->Left(), &humans[i - 1]->LeftFoot());
        EXPECT_TRUE(h.IK()->HandIK());
        // Each stands one shoulder height below the feet of the one above (the bottom, its run
        // offset).
        const float offset = i + 1 == n ? -1.4f : -1.5f;
        EXPECT_NEAR(h.GetNode().Position().y, humans[i - 1]->LeftFoot().Position().y + offset, 1e-4f);
      }
    }
    if (n > 0) {
      EXPECT_EQ(Requests(*humans.front(), "WOB"), 1) << "the top one balances";
      ExpectNear(humans.back()->GetNode().Position(), Vec3(-0.6f, 4, 10));
    }
    engine.scene.Destroy(rig.GetNode());
    engine.RunFrames(1);
  }
}

TEST_F(WaitingTowerTest, TheOnesLeftSettleOntoTheRoofWhenSomeAreTaken) {
  WaitingTower& rig = MakeRig(3);
  engine.RunFrames(1);
  std::vector<Human*> humans = rig.Waiting();
  ASSERT_EQ(humans.size(), 3u);
  Node& elsewhere = engine.scene.CreateNode("Group");
  humans[2]->GetNode().SetParent(&elsewhere, true);  // the bottom one is recruited
  humans[1]->GetNode().SetLayer(LayerNo::MEMBER);    // and the middle one, still a child for a frame
  engine.RunFrames(1);

  const std::vector<Human*> left = rig.Waiting();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], humans[0]);
  ExpectNear(left[0]->GetNode().Position(), Vec3(-0.6f, 4, 10));
  EXPECT_FALSE(left[0]->IK()->FootIK()) << "it stands on the roof itself now";
}

TEST_F(WaitingTowerTest, ABuildingsBlockStandsEachStackOnTheRoofUnderIt) {
  Node* block = nullptr;
  WaitingTower* onLow = nullptr;
  WaitingTower* beyond = nullptr;
  {
    Scene::BuildScope scope(engine.scene);
    block = &engine.scene.CreateNode("Roofs");
    BuildingsBlock& b = block->AddComponent<BuildingsBlock>();
    b._objects.emplace_back(test::MakeSegment<BuildingObject>(engine.scene, block, "High", {0, -2, 0}, {0, -2, 4}));
    b._objects.emplace_back(test::MakeSegment<BuildingObject>(engine.scene, block, "Slope", {0, -3, 6}, {0, -5, 10}));
    onLow = &MakeRig(1, block);
    onLow->GetNode().SetPosition({0.5f, 7, 8});
    beyond = &MakeRig(1, block);
    beyond->GetNode().SetPosition({0, 7, 30});
    b._waitings.emplace_back(*onLow);
    b._waitings.emplace_back(*beyond);
  }
  engine.RunFrames(1);
  ExpectNear(onLow->GetNode().Position(), {0.5f, -4, 8});
  ExpectNear(onLow->Waiting().back()->GetNode().Position(), {-0.6f + 0.5f, -4, 8});
  ExpectNear(beyond->GetNode().Position(), {0, 7, 30});
  float y = 0;
  EXPECT_TRUE(block->GetComponent<BuildingsBlock>()->RoofHeightAt(4, y)) << "both bounds are inclusive";
  EXPECT_FLOAT_EQ(y, -2);
  EXPECT_FALSE(block->GetComponent<BuildingsBlock>()->RoofHeightAt(5, y)) << "the gap between roofs";
}

// The real game scene and physics: the tower runs into a stack on its roof and takes every human
// of it in, one at a time as the stack settles, and stands taller for it.
TEST(WaitingTowerSceneTest, ATowerRunningThroughAStackTakesItsHumansIn) {
  Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  DeploymentConfig config;
  std::vector<DataError> errors;
  ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
  engine.SetConfig(config);
  InstallSceneLoader(engine);
  ASSERT_TRUE(test::LoadConsentedGameScene(engine));
  auto* driver = engine.scene.FindObjectOfType<StageInitializer>();
  ASSERT_NE(driver, nullptr);
  StageCreateEvent stage;
  for (const auto& [name, offset] :
       {std::pair{"blocks/rails_straight", Vec3(0)}, std::pair{"blocks/roofs_recruits", Vec3(0, -6, 0)}}) {
    StageBlockCreateEvent step;
    step._Block.name = name;
    step._CreateOffset = offset;
    stage.Events.push_back(step);
  }
  StageDataListM::Singleton->CreateDatas = {stage};
  LogCapture log;
  engine.Frame(1 / 60.f);

  // Nothing on the way but the stacks, all of them on the group's line.
  std::vector<WaitingTower*> rigs;
  for (const Ref<StageBlock>& block : driver->Blocks()) {
    if (Node* hazards = block->GetNode().Find("Hazards")) hazards->SetActive(false);
    if (block->BlockType() == StageBlock::Type::Rails)
      if (Node* waitings = block->GetNode().Find("Waitings")) waitings->SetActive(false);
    if (block->BlockType() == StageBlock::Type::Buildings)
      for (const Ref<WaitingTower>& rig : block->Buildings()->_waitings) {
        rig->_humanParent->SetLocalPosition({0, 0, 0});
        rigs.push_back(rig.Get());
      }
  }
  ASSERT_FALSE(rigs.empty());
  engine.Frame(1 / 60.f);
  std::size_t waiting = 0;
  for (WaitingTower* rig : rigs) waiting += rig->Waiting().size();
  ASSERT_GE(waiting, 3u) << "the block has a stack of several";

  engine.input.pointers.push_back({PointerPhase::Down, {540, 700}, 0});
  engine.Frame(1 / 60.f);
  PlayerGroup& group = *driver->_playerGroup;
  GroundRunner& runner = *driver->_groundRunner;
  bool ran = false;
  for (int i = 0; i < 60 * 30 && !(ran && !runner.IsRunning()); ++i) {
    ran = ran || runner.IsRunning();
    engine.Frame(1 / 60.f);
  }
  ASSERT_TRUE(ran);
  for (WaitingTower* rig : rigs) EXPECT_TRUE(rig->Waiting().empty()) << rig->GetNode().Path();
  ASSERT_EQ(group.Count(), static_cast<int>(1 + waiting));
  for (const Ref<Human>& h : group.Humans()) {
    EXPECT_EQ(h->GetNode().Layer(), LayerNo::MEMBER);
    EXPECT_EQ(h->GetNode().Parent(), &group.GetNode());
  }
  // A tower of them: each stands higher than the one below it.
  for (std::size_t i = 1; i < group.Humans().size(); ++i)
    EXPECT_GT(group.Humans()[i - 1]->GetNode().Position().y, group.Humans()[i]->GetNode().Position().y + 1);
  EXPECT_EQ(log.Count(LogLevel::Error, ""), 0);
}

}  // namespace
}  // namespace sky

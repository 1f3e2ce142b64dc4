// The end-reward run on the real game scene: a hazard-free level of one rails block, a group of
// a given size and gems already counted, then the staircase.
#include <gtest/gtest.h>

#include <cmath>

#include "game/Boot.h"
#include "level/ClearPanel.h"
#include "level/EndRewardTower.h"
#include "level/RailsBlock.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "level/StageGemCounter.h"
#include "level/StageInitializer.h"
#include "platform/anim/Animator.h"
#include "platform/data/Spawn.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Text.h"
#include "player/Human.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"
#include "player/PollMover.h"
#include "services/HapticActiveManager.h"
#include "support/GameScene.h"

namespace sky {
namespace {

// One level on its own engine (tables of cases build several).
struct RewardLevel {
  /// Builds a level of one bare rails block with `capacity` multiplier blocks, a group of
  /// `humans` and `gems` counted gems, and touches to start.
  void Start(int humans, int capacity, int gems) {
    engine.trace.Capture();
    ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
    ASSERT_TRUE(test::LoadConsentedGameScene(engine));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
    StageCreateEvent stage;
    StageBlockCreateEvent step;
    step._Block.name = "blocks/rails_straight";
    stage.Events = {step};
    stage.EndRewardCapacityCount = capacity;
    StageDataListM::Singleton->CreateDatas = {stage};
    engine.Frame(1 / 60.f);
    // Nothing on the track: the group reaches the staircase as it is.
    Node& block = driver->Blocks().front()->GetNode();
    for (const char* part : {"Waitings", "Hazards"})
      if (Node* n = block.Find(part)) engine.scene.Destroy(*n);
    std::vector<Ref<Human>> list;
    for (int i = 0; i < humans; ++i) list.emplace_back(SpawnAs<Human>(engine, driver->_startHumanPref));
    driver->_playerGroup->Init(list);
    driver->_playerGroup->SetMode(PlayerMode::Rail);
    StageGemCounter::Singleton->AddCount(gems);
    engine.input.pointers.push_back({PointerPhase::Down, {540, 700}, 0});
    engine.Frame(1 / 60.f);
  }
  /// Frames until the clear panel shows; returns the game time it showed at, or -1.
  double RunToClear(int limit = 60 * 60) {
    for (int i = 0; i < limit; ++i) {
      if (driver->_clearPanel->IsShown()) return engine.time.GameTime();
      if (reachedStaircase < 0 && driver->_pollMover->Speed() == 15) reachedStaircase = engine.time.GameTime();
      engine.Frame(1 / 60.f);
    }
    return -1;
  }
  std::string RewardText() {
    return engine.scene.Find("Canvas/ClearPanel/Window/Reward/Amount")->GetComponent<Text>()->GetText();
  }
  int Haptics() const { return static_cast<int>(engine.trace.RecordsOfType("haptic").size()); }

  Engine engine;
  StageInitializer* driver = nullptr;
  double reachedStaircase = -1;
};

TEST(EndRewardRun, GroupSizesAgainstTheStaircase) {
  struct Case {
    int humans;
    int capacity;
    int spinning;  // poles left spinning with their human
    bool dancer;   // a human reached the last block
    int left;      // humans still in the group at the clear
  };
  const Case cases[] = {
      {1, 5, 1, false, 0},
      {3, 5, 3, false, 0},
      {6, 5, 5, true, 0},
      {9, 5, 5, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.humans << " humans, capacity " << c.capacity);
    RewardLevel run;
    run.Start(c.humans, c.capacity, 4);
    if (testing::Test::HasFatalFailure()) return;
    const double clearedAt = run.RunToClear();
    ASSERT_GE(clearedAt, 0);
    StageInitializer& d = *run.driver;
    EXPECT_EQ(d.gemResult, c.humans * 4) << "humans times gems, fixed at the start";
    EXPECT_EQ(run.RewardText(), "+" + std::to_string(c.humans * 4));
    EXPECT_EQ(static_cast<int>(d.SpinPolls().size()), c.spinning);
    EXPECT_EQ(d._playerGroup->Count(), c.left);
    EXPECT_EQ(d.Dancings().size(), c.dancer ? 1u : 0u);
    EXPECT_EQ(d.IsSpinningCameraByTower(), c.dancer);
    EXPECT_EQ(d._vCamEndRewardBreak->Active(), !c.dancer) << "the break shot when the group runs out";
    EXPECT_FALSE(d._vCamEndRewardEnd->Active());
    EXPECT_EQ(run.Haptics(), std::min(c.humans, c.capacity + 1)) << "one tap per block end";
    if (c.dancer) {
      // The dancer's block ended 4 s before the clear; the dance shows half-way.
      EXPECT_EQ(d.Dancings().front()->GetAnimator()->CurrentStateName(), "DANCE");
    }
  }
}

TEST(EndRewardRun, SpinningPolesTurnAndAnInactiveGateTapsNothing) {
  RewardLevel run;
  run.Start(2, 5, 0);
  StageInitializer* driver = run.driver;
  Engine& engine = run.engine;
  HapticActiveManager::Singleton->SetIsActivated(false);
  ASSERT_GE(run.RunToClear(), 0);
  EXPECT_EQ(run.RewardText(), "+0");
  EXPECT_EQ(run.Haptics(), 0);
  ASSERT_EQ(driver->SpinPolls().size(), 2u);
  Node& pole = *driver->SpinPolls().front();
  const Quat before = pole.LocalRotation();
  engine.RunFrames(10);
  EXPECT_LT(std::abs(glm::dot(pole.LocalRotation(), before)), 0.999f) << "540 degrees a second about x";
  EXPECT_EQ(pole.ChildCount() > 0, true) << "the human that let go hangs from it";
}

TEST(EndRewardRun, ThePoleOfTheLastLevelBlockCarriesTheGroupOnAlongTheGoal) {
  RewardLevel run;
  run.Start(2, 2, 0);
  StageInitializer& d = *run.driver;
  Poll* levelPole = d.Blocks().back()->Rails()->GetPoll();
  RailsBlock& goalRails = *d.EndRewardBlocks().run.front()->Rails();
  Poll* goalOwnPole = goalRails.GetPoll();
  ASSERT_NE(goalOwnPole, levelPole);
  const Vec3 goalOwnBody = goalOwnPole->GetBody()->Position();
  for (int i = 0; i < 60 * 60 && d._pollMover->Speed() != 15; ++i) run.engine.Frame(1 / 60.f);
  ASSERT_EQ(d._pollMover->Speed(), 15);
  EXPECT_EQ(goalRails.GetPoll(), levelPole);
  EXPECT_EQ(d._playerGroup->Transform().Parent(), levelPole->GetBody());
  ASSERT_GE(run.RunToClear(), 0);
  ASSERT_FALSE(d.SpinPolls().empty());
  EXPECT_EQ(d.SpinPolls().front().Get(), &levelPole->GetNode()) << "the goal's human hangs from that pole";
  EXPECT_EQ(goalOwnPole->GetBody()->Position(), goalOwnBody) << "the goal template's own pole is not used";
}

TEST(EndRewardRun, TheDancerTimeline) {
  RewardLevel run;
  run.Start(6, 5, 1);
  StageInitializer* driver = run.driver;
  Engine& engine = run.engine;
  // Run to the last block's end: the flip, then the close shot.
  for (int i = 0; i < 60 * 60 && driver->Dancings().empty(); ++i) engine.Frame(1 / 60.f);
  ASSERT_EQ(driver->Dancings().size(), 1u);
  const double end = engine.time.GameTime();
  Human& dancer = *driver->Dancings().front();
  EXPECT_EQ(dancer.GetAnimator()->CurrentStateName(), "FLIP");
  EXPECT_TRUE(driver->_vCamEndRewardEnd->Active());
  EXPECT_FALSE(driver->_vCamEndReward->Active());
  while (engine.time.GameTime() < end + 2.1) engine.Frame(1 / 60.f);
  EXPECT_EQ(dancer.GetAnimator()->CurrentStateName(), "DANCE");
  EXPECT_TRUE(driver->IsSpinningCameraByTower());
  EXPECT_FALSE(driver->_vCamEndRewardEnd->Active());
  EXPECT_FALSE(driver->_clearPanel->IsShown());
  const double cleared = run.RunToClear();
  EXPECT_NEAR(cleared - end, 4.0, 0.05);
  // The camera keeps orbiting the vertical axis through the tower (plus 1 in z) at 20 degrees a
  // second, at a constant distance, until the next level is built.
  const Vec3 pivot = driver->_creator->GetEndRewardTower()->Transform().Position() + Vec3(0, 0, 1);
  const Vec3 before = driver->m_Camera->Position() - pivot;
  engine.RunFrames(30);
  const Vec3 after = driver->m_Camera->Position() - pivot;
  const float turned = glm::degrees(std::atan2(after.x, after.z) - std::atan2(before.x, before.z));
  EXPECT_NEAR(std::abs(std::remainder(turned, 360.0f)), 10.0f, 0.2f);
  EXPECT_NEAR(glm::length(Vec2(after.x, after.z)), glm::length(Vec2(before.x, before.z)), 1e-3f);
  EXPECT_NEAR(after.y, before.y, 1e-3f);
  // Out from the dancer's close shot to the framed distance and height, upright (the camera's
  // right axis level), so the panel sits over a calm view of the tower.
  EXPECT_NEAR(glm::length(Vec2(after.x, after.z)), driver->_towerShotDistance, 0.01f);
  EXPECT_NEAR(after.y, driver->_towerShotHeight, 0.01f);
  EXPECT_NEAR((driver->m_Camera->Rotation() * Vec3(1, 0, 0)).y, 0.0f, 1e-4f);
  const Ref<Human> dancerRef(dancer);
  EndRewardTower& tower = *driver->_creator->GetEndRewardTower();
  EXPECT_EQ(tower._chest->CurrentStateName(), "Open");
  ASSERT_TRUE(driver->_clearPanel->NextButton()->Click());
  // The reward drains into the coin counter first.
  for (int i = 0; i < 600 && driver->_clearPanel->IsDraining(); ++i) engine.Frame(1 / 60.f);
  EXPECT_EQ(tower._chest->CurrentStateName(), "Close") << "the next level closes the chest";
  EXPECT_FALSE(driver->IsSpinningCameraByTower());
  EXPECT_FALSE(dancerRef) << "the next level starts without the dancer";
  EXPECT_TRUE(driver->Dancings().empty());
}

}  // namespace
}  // namespace sky

// The level driver on the real game scene, headless, at 1/60 s.
#include <gtest/gtest.h>

#include "game/Boot.h"
#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/FailurePanel.h"
#include "level/LevelTestSupport.h"
#include "level/RailsBlock.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "level/StageGemCounter.h"
#include "level/StageInitializer.h"
#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "player/GroundRunner.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"
#include "player/PollMover.h"
#include "services/TotalCoin.h"
#include "support/GameScene.h"

namespace sky {
namespace {

StageBlockCreateEvent Step(const char* block, Vec3 offset = Vec3(0)) {
  StageBlockCreateEvent e;
  e._Type = StageBlockCreateEvent::Type::Create;
  e._Block.name = block;
  e._CreateOffset = offset;
  return e;
}

// Drives the whole game by frames of 1/60 s, so waits in the tests are frame counts: 60 frames are
// one second. Boot must come first in each test that uses the fixture's driver, since it loads the
// scene and finds it.
class DriverTest : public testing::Test {
 protected:
  /// Loads the game scene; `setup` runs before the first frame (progress, debug flags, stages).
  void Boot(const std::function<void()>& setup = {}) {
    // ASSERT macros return from the function they stand in and need it to return void, which is
    // why this helper hands back nothing.
    ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
    ASSERT_TRUE(test::LoadConsentedGameScene(engine));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
    ASSERT_NE(driver, nullptr);
    if (setup) setup();
    // The driver builds its first level during this frame, so progress, debug flags and
    // definitions have to be in place by now.
    engine.Frame(1 / 60.f);
  }
  /// Replaces the stage definitions with one level of `steps` (before the first frame).
  void OnlyStage(std::vector<StageBlockCreateEvent> steps) {
    StageCreateEvent stage;
    stage.Events = std::move(steps);
    // The list belongs to a singleton that exists once the scene is loaded, so this is called from
    // Boot's setup. With a single entry, every level number leads to the same definition.
    StageDataListM::Singleton->CreateDatas = {stage};
  }
  // Press and release go into separate frames at the same point, so a touch takes two frames and
  // involves no sideways movement.
  void Touch() {
    engine.input.pointers.push_back({PointerPhase::Down, {540, 700}, 0});
    engine.Frame(1 / 60.f);
    engine.input.pointers.push_back({PointerPhase::Up, {540, 700}, 0});
    engine.Frame(1 / 60.f);
  }
  /// Runs frames until `done` or `limit` frames; returns whether `done` came true.
  bool RunUntil(const std::function<bool()>& done, int limit = 60 * 120) {
    // The condition is tested before each frame, so one that already holds costs no frame. The
    // default limit of 7200 frames is two minutes of play.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine.Frame(1 / 60.f);
    }
    // The last frame may have brought the condition about, so it is tested once more.
    return done();
  }
  PlayerGroup& Group() { return *driver->_playerGroup; }
  std::string LevelText() { return driver->_levelText->GetText(); }

  Engine engine;  // no user dir: the preferences live in memory
  StageInitializer* driver = nullptr;
};

TEST_F(DriverTest, ProgressPicksTheDefinitionAndTheLabel) {
  struct Case {
    int cleared;
    bool debug;
    int debugIndex;
    const char* label;
    int stage;
  };
  // The scene has 42 definitions: progress beyond them starts the list again.
  const Case cases[] = {{0, false, 0, "Level 1", 0},
                        {7, false, 0, "Level 8", 7},
                        {43, false, 0, "Level 44", 1},
                        {0, true, 46, "Level 1", 4}};
  // Each case gets its own engine because the definition is chosen in the first frame; the
  // fixture's engine stays unused here.
  for (const auto& c : cases) {
    Engine fresh;
    ASSERT_TRUE(BootEngine(fresh, {.dataDir = SKY_SOURCE_DATA_DIR}));
    ASSERT_TRUE(test::LoadConsentedGameScene(fresh));
    ASSERT_EQ(StageDataListM::Singleton->CreateDatas.size(), 42u);
    ClearedLevel::SetValue(c.cleared);
    auto* d = fresh.scene.FindObjectOfType<StageInitializer>();
    d->_isDebug = c.debug;
    // The debug index picks only the definition: 46 modulo 42 gives 4, while the label still
    // follows the cleared count and reads Level 1. Without debug, 43 cleared levels give
    // definition 1 but the label Level 44.
    d->_debugIndex = c.debugIndex;
    fresh.Frame(1 / 60.f);
    EXPECT_EQ(d->_levelText->GetText(), c.label) << c.cleared;
    EXPECT_EQ(d->StageIndex(), c.stage) << c.cleared;
    EXPECT_EQ(d->GetState(), StageInitializer::State::Title);
    EXPECT_TRUE(d->_titlePanel->ActiveSelf());
    EXPECT_EQ(d->_playerGroup->Count(), 1);
  }
}

TEST_F(DriverTest, FirstTouchStartsTheRunAndASecondDoesNothing) {
  Boot();
  EXPECT_FALSE(driver->_pollMover->IsRunning());
  Touch();
  EXPECT_EQ(driver->GetState(), StageInitializer::State::Running);
  EXPECT_FALSE(driver->_titlePanel->ActiveSelf());
  // Half a second of running comes first, so a restart would show: the new run would be only the
  // two frames of the touch old.
  engine.RunFrames(30);
  const float before = driver->_pollMover->State().time;
  Touch();
  EXPECT_GT(driver->_pollMover->State().time, before) << "the run was not restarted";
  EXPECT_EQ(driver->_pollMover->State().railIdx, 0);
}

TEST_F(DriverTest, APoleAboveTheGroupAfterRooftopsFailsTheLevel) {
  Boot([&] {
    // The last block is raised 40 above the end of the rooftops, which puts its pole out of the
    // group's reach.
    OnlyStage({Step("blocks/rails_straight"), Step("blocks/buildings_two", {0, -6, 0}),
               Step("blocks/rails_straight", {0, 40, 0})});
  });
  Touch();
  StageBlock& last = *driver->Blocks().back();
  Node& lastBody = *last.Rails()->GetPoll()->GetBody();
  // The position is noted after the start but long before the group could arrive, so any later
  // movement of this pole shows.
  const Vec3 bodyStart = lastBody.Position();
  ASSERT_TRUE(RunUntil([&] { return driver->IsFailed(); }));
  ASSERT_FALSE(Group().Humans().empty());
  for (const Ref<Human>& h : Group().Humans()) EXPECT_EQ(h->GetNode().Layer(), LayerNo::DEAD);
  EXPECT_FALSE(driver->_failurePanel->IsShown()) << "the panel waits 1.5 s";
  // 89 frames are 1.483 s, just short of the wait, and two more make 1.517 s. The frame at exactly
  // 1.5 s is stepped over, so rounding in the summed time cannot decide the result.
  engine.RunFrames(89);
  EXPECT_FALSE(driver->_failurePanel->IsShown());
  engine.RunFrames(2);
  EXPECT_TRUE(driver->_failurePanel->IsShown());
  // Two more seconds give a wrongly started block time to move.
  engine.RunFrames(120);
  EXPECT_EQ(lastBody.Position(), bodyStart) << "the unreachable block never starts";
  EXPECT_FALSE(driver->_clearPanel->IsShown());
}

// The pushes that throw a group off when it misses the next pole come from the engine's seed:
// one seed gives the same throw every time (sim), other seeds give other throws (play draws a
// new seed at every start).
TEST(DriverSeedTest, TheThrowOfAMissedPoleFollowsTheEngineSeed) {
  // The lambda returns a value, so its checks are EXPECT; ASSERT would not compile here. Each call
  // plays a complete level in its own engine and returns the sideways speed of every human at the
  // moment of failure.
  auto throwFor = [](unsigned seed) {
    Engine engine;
    EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .seed = seed}));
    EXPECT_TRUE(test::LoadConsentedGameScene(engine));
    auto* driver = engine.scene.FindObjectOfType<StageInitializer>();
    StageCreateEvent stage;
    stage.Events = {Step("blocks/rails_straight"), Step("blocks/buildings_two", {0, -6, 0}),
                    Step("blocks/rails_straight", {0, 40, 0})};
    StageDataListM::Singleton->CreateDatas = {stage};
    engine.Frame(1 / 60.f);
    // Hazards could take humans out before the missed pole, and the throw would then be fewer than
    // three draws.
    for (const Ref<StageBlock>& block : driver->Blocks())
      if (Node* hazards = block->GetNode().Find("Hazards")) hazards->SetActive(false);
    // Three humans, so a throw is three draws.
    for (int i = 0; i < 2; ++i) {
      Human* h = SpawnAs<Human>(engine, driver->_startHumanPref);
      h->GetNode().SetLayer(LayerNo::NOT_MEMBER);
      // The group's collision handler is called directly, as if each new human had been touched.
      // With the one the level starts with, two more make three.
      driver->_playerGroup->_OnCollisionHuman(*h->GetNode().GetComponent<Collider>());
    }
    engine.input.pointers.push_back({PointerPhase::Down, {540, 700}, 0});
    // The loop stops at the first failed frame, so the speeds are read at the same point of each
    // run. The limit is one minute of play.
    for (int i = 0; i < 60 * 60 && !driver->IsFailed(); ++i) engine.Frame(1 / 60.f);
    std::vector<float> sideways;
    for (const Ref<Human>& h : driver->_playerGroup->Humans())
      if (h && h->GetRigidbody()) sideways.push_back(h->GetRigidbody()->Velocity().x);
    EXPECT_EQ(sideways.size(), 3u);
    return sideways;
  };
  const std::vector<float> first = throwFor(7);
  // The floats are compared exactly: a repeated seed must reproduce the run, not merely come
  // close.
  EXPECT_EQ(throwFor(7), first) << "the same seed throws the same way";
  bool differs = false;
  // Seeds 1 to 6 leave out 7, which has to match. One differing throw is enough, so the loop ends
  // there and plays no further levels.
  for (unsigned seed = 1; seed <= 6 && !differs; ++seed) differs = throwFor(seed) != first;
  EXPECT_TRUE(differs) << "other seeds throw otherwise";
}

TEST_F(DriverTest, LosingTheLastHumanMidBlockKeepsTheFailurePanelAndStartsNothing) {
  Boot([&] { OnlyStage({Step("blocks/rails_straight"), Step("blocks/rails_straight")}); });
  Touch();
  // A third of a second in, the group is still on the first block, so the second has not started.
  engine.RunFrames(20);
  // An obstruction hits the only human.
  Node& beam = engine.scene.CreateNode("beam");
  beam.SetLayer(LayerNo::OBSTRUCTION);
  auto& box = beam.AddComponent<BoxCollider>();
  // The handler is called directly, so where the beam stands does not matter; only its layer and
  // collider are set up.
  Group()._OnCollisionObstruction(box, *Group().Humans().front());
  EXPECT_EQ(Group().Count(), 0);
  // A beat of slow motion on the hit before the panel: 0.8 s of real time at a third of the pace.
  EXPECT_FALSE(driver->_failurePanel->IsShown());
  EXPECT_FLOAT_EQ(engine.time.TimeScale(), 0.3f);
  // 47 frames are 0.783 s and 49 are 0.817 s, on either side of the wait. It runs on real time: at
  // the slowed pace, 49 frames would amount to only 0.245 s.
  engine.RunFrames(47);
  EXPECT_FALSE(driver->_failurePanel->IsShown());
  engine.RunFrames(2);
  EXPECT_TRUE(driver->_failurePanel->IsShown());
  EXPECT_FLOAT_EQ(engine.time.TimeScale(), 1.0f);
  // The percentage is cut to a whole number as the panel does it. The hit comes so early that the
  // lowest wording applies.
  EXPECT_EQ(driver->_failurePanel->_messageText->GetText(),
            "Keep going! " + std::to_string(static_cast<int>(driver->Progress() * 100)) + " % done")
      << "the wording goes with how far the group got";
  Node& secondBody = *driver->Blocks()[1]->Rails()->GetPoll()->GetBody();
  const Vec3 secondStart = secondBody.Position();
  // Six more seconds show that the failure is final: no clear panel appears and the second pole
  // stays put.
  engine.RunFrames(60 * 6);
  EXPECT_TRUE(driver->_failurePanel->IsShown());
  EXPECT_FALSE(driver->_clearPanel->IsShown());
  EXPECT_EQ(secondBody.Position(), secondStart);
}

TEST_F(DriverTest, SidewaysOffsetIsKeptFromRailsToRails) {
  Boot([&] { OnlyStage({Step("blocks/rails_straight"), Step("blocks/rails_straight", {0, -1, 0})}); });
  Touch();
  Node& group = Group().Transform();
  // The offset is set after the touch because catching the first pole puts the group back to the
  // middle.
  group.SetLocalPosition({0.7f, 0, 0});
  Node* secondBody = driver->Blocks()[1]->Rails()->GetPoll()->GetBody();
  // The group becomes a child of the pole that carries it, so a change of parent marks the
  // handover. The local position read next is therefore relative to the second pole.
  ASSERT_TRUE(RunUntil([&] { return group.Parent() == secondBody; }));
  EXPECT_FLOAT_EQ(group.LocalPosition().x, 0.7f);
  EXPECT_FLOAT_EQ(group.LocalPosition().y, 0);
  EXPECT_FLOAT_EQ(group.LocalPosition().z, 0);
}

TEST_F(DriverTest, TheFirstBlockHasNoHeightCheckAndSnapsTheGroupOntoItsPole) {
  Boot([&] { OnlyStage({Step("blocks/rails_straight")}); });
  // Hanging below the first pole and off to one side still catches it: index 0 is not checked.
  Group().Transform().SetLocalPosition({0.7f, -3, 0});
  Touch();
  EXPECT_FALSE(driver->IsFailed());
  EXPECT_TRUE(driver->_pollMover->IsRunning());
  EXPECT_EQ(Group().Transform().Parent(), driver->Blocks()[0]->Rails()->GetPoll()->GetBody());
  // Even the sideways 0.7 is dropped here, unlike in a change from rails to rails, where it is
  // kept.
  test::ExpectNear(Group().Transform().LocalPosition(), Vec3(0));
}

TEST_F(DriverTest, CameraShotsFollowTheKindOfBlockAndInitResetsThem) {
  Boot([&] {
    // The third block lies 3 below the end of the rooftops, so the group can catch its pole and
    // the level goes on.
    OnlyStage({Step("blocks/rails_straight"), Step("blocks/buildings_two", {0, -6, 0}),
               Step("blocks/rails_straight", {0, -3, 0})});
  });
  // Without hazards the group keeps its humans up to the end-reward run, which this test has to
  // reach.
  for (const Ref<StageBlock>& b : driver->Blocks())
    if (Node* hazards = b->GetNode().Find("Hazards")) engine.scene.Destroy(*hazards);
  // rail, ground, end reward, break, end
  auto shots = [&] {
    return std::vector<bool>{driver->_vCamRail->Active(), driver->_vCamGround->Active(),
                             driver->_vCamEndReward->Active(), driver->_vCamEndRewardBreak->Active(),
                             driver->_vCamEndRewardEnd->Active()};
  };
  using Shots = std::vector<bool>;
  EXPECT_EQ(shots(), (Shots{true, false, false, false, false})) << "level built";
  Touch();
  EXPECT_EQ(shots(), (Shots{true, false, false, false, false})) << "first rails block";
  ASSERT_TRUE(RunUntil([&] { return driver->_groundRunner->IsRunning(); }));
  EXPECT_EQ(shots(), (Shots{false, true, false, false, false})) << "buildings block";
  Node* thirdBody = driver->Blocks()[2]->Rails()->GetPoll()->GetBody();
  ASSERT_TRUE(RunUntil([&] { return Group().Transform().Parent() == thirdBody; }));
  EXPECT_FALSE(driver->IsFailed());
  EXPECT_EQ(shots(), (Shots{true, false, false, false, false})) << "rails after rooftops";
  // A speed of 15 is what sets the end-reward run apart from the ordinary rails before it, so the
  // test waits for it.
  ASSERT_TRUE(RunUntil([&] { return driver->_pollMover->Speed() == 15; }));
  EXPECT_EQ(shots(), (Shots{false, false, true, false, false})) << "end-reward run";
  ASSERT_TRUE(RunUntil([&] { return driver->_clearPanel->IsShown(); }));
  EXPECT_EQ(shots(), (Shots{false, false, false, true, false})) << "the group ran out";

  ASSERT_TRUE(driver->_clearPanel->NextButton()->Click());
  // The next level is built only once the reward has drained, so the shots are not checked right
  // after the click.
  ASSERT_TRUE(RunUntil([&] { return !driver->_clearPanel->IsDraining(); })) << "the reward drains in first";
  EXPECT_EQ(driver->GetState(), StageInitializer::State::Title);
  EXPECT_EQ(shots(), (Shots{true, false, false, false, false})) << "next level built";
  EXPECT_NE(driver->_pollMover->Speed(), 15) << "the staircase speed is reset";
}

TEST_F(DriverTest, ShotsWidenWithTheGroup) {
  struct Case {
    int humans;
    float fov;
    float offsetY;
  };
  // From one human to five the view widens by 24 degrees, 6 for each one added, and the offset
  // sinks by 1 for each.
  for (const Case c : {Case{1, 50, -1}, Case{5, 74, -5}}) {
    Engine fresh;
    ASSERT_TRUE(BootEngine(fresh, {.dataDir = SKY_SOURCE_DATA_DIR}));
    ASSERT_TRUE(test::LoadConsentedGameScene(fresh));
    auto* d = fresh.scene.FindObjectOfType<StageInitializer>();
    fresh.Frame(1 / 60.f);
    std::vector<Ref<Human>> humans;
    for (int i = 0; i < c.humans; ++i) humans.emplace_back(SpawnAs<Human>(fresh, d->_startHumanPref));
    // Init puts a group of known size in place of the one the level made.
    d->_playerGroup->Init(humans);
    // Eight seconds leave time for shots that approach their width gradually.
    fresh.RunFrames(60 * 8);
    EXPECT_NEAR(d->_vCamRail->FieldOfView(), c.fov, 0.01f) << c.humans;
    EXPECT_NEAR(d->_vCamGround->FieldOfView(), c.fov, 0.01f) << c.humans;
    EXPECT_NEAR(d->_vCamGroundCameraOffset->Offset().y, c.offsetY, 0.01f) << c.humans;
  }
}

// A scene without a stage creator no longer loads (its StageInitializer lacks a required
// reference: see DataRulesTest). What can still go wrong at run time is a level that cannot be
// built so that it ends: the player is told why and goes on past it.
TEST_F(DriverTest, ALevelThatCannotEndSaysWhyAndThePlayerGoesOnToTheNext) {
  struct Case {
    const char* name;
    // Runs after the scene is loaded and before the first frame, so the level is already broken
    // when the driver builds it.
    std::function<void(StageInitializer&)> breakIt;
    const char* why;
  };
  const Case cases[] = {
      {"a definition that makes no block",
       [](StageInitializer&) {
         StageBlockCreateEvent turn;
         turn._Type = StageBlockCreateEvent::Type::Turn;
         StageCreateEvent broken, good;
         // A turn makes no block, so definition 0 comes out empty while definition 1 can be
         // played.
         broken.Events = {turn};
         good.Events = {Step("blocks/rails_straight")};
         StageDataListM::Singleton->CreateDatas = {broken, good};
       },
       "stage definition 0 made no block"},
      {"no goal block",
       [](StageInitializer& d) {
         // The goal is taken from the creator, not from one definition, so the second level cannot
         // be finished either.
         d._creator->_goal = {};
         StageCreateEvent good;
         good.Events = {Step("blocks/rails_straight")};
         StageDataListM::Singleton->CreateDatas = {good, good};
       },
       "stage definition 0 has no end-reward run (no goal block)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine fresh;
    ASSERT_TRUE(BootEngine(fresh, {.dataDir = SKY_SOURCE_DATA_DIR}));
    ASSERT_TRUE(test::LoadConsentedGameScene(fresh));
    auto* d = fresh.scene.FindObjectOfType<StageInitializer>();
    c.breakIt(*d);
    // The capture starts just before the frame that builds the level, so the count covers that
    // build alone.
    LogCapture log;
    fresh.Frame(1 / 60.f);
    EXPECT_TRUE(d->IsUnplayable());
    EXPECT_EQ(log.Count(LogLevel::Error, c.why), 1);
    ASSERT_TRUE(d->_failurePanel->IsShown()) << "the player is not left on a level that never ends";
    EXPECT_NE(d->_failurePanel->_messageText->GetText().find(c.why), std::string::npos)
        << d->_failurePanel->_messageText->GetText();

    ASSERT_TRUE(d->_failurePanel->RetryButton()->Click());
    fresh.Frame(1 / 60.f);
    // The button normally used to retry counts the level as cleared here; building definition 0
    // again would only lead back to the same message.
    EXPECT_EQ(ClearedLevel::Value(), 1) << "past the level that cannot be played";
    EXPECT_EQ(d->StageIndex(), 1);
    // Only in this case is the next level playable; with no goal the driver is stuck again at
    // definition 1.
    if (std::string(c.name) == "a definition that makes no block") {
      EXPECT_FALSE(d->IsUnplayable());
      EXPECT_FALSE(d->Blocks().empty());
      EXPECT_FALSE(d->_failurePanel->IsShown());
      // The reason shown for the earlier level must not linger in the text when the panel is next
      // shown without one.
      d->_failurePanel->Show();
      EXPECT_EQ(d->_failurePanel->_messageText->GetText(), "Try again") << "shown plainly, the authored message";
    }
  }
}

TEST_F(DriverTest, AClearedLevelPaysHumansTimesGemsAndCleanLeavesNothingBehind) {
  Boot();
  // The shipped first level, ridden straight down the middle: a tap and no steering clears it.
  Touch();
  // Waiting for either panel lets a lost run end the wait at once instead of using up the limit.
  ASSERT_TRUE(RunUntil([&] { return driver->_clearPanel->IsShown() || driver->_failurePanel->IsShown(); }));
  ASSERT_TRUE(driver->_clearPanel->IsShown());
  // The result goes back to 0 with the next level, so it is kept here for the later comparisons.
  const int reward = driver->gemResult;
  EXPECT_EQ(driver->_clearPanel->GemCount(), reward);
  EXPECT_GT(reward, 0);
  EXPECT_FALSE(driver->SpinPolls().empty());

  // Declared before the subscription, so it outlives the callback that writes to it through a
  // reference.
  LevelReport report;
  auto sub = driver->OnLevelLeft().Subscribe([&](const LevelReport& r) { report = r; });
  ASSERT_TRUE(driver->_clearPanel->NextButton()->Click());
  // Progress is stored at the press itself, before the draining ends.
  EXPECT_EQ(ClearedLevel::Value(), 1);
  EXPECT_EQ(TotalCoin::Value(), reward) << "gems credited during the run plus the rest, at the press";
  // The rest drains into the coin counter; then the level goes.
  ASSERT_TRUE(RunUntil([&] { return !driver->_clearPanel->IsDraining(); }));
  EXPECT_TRUE(report.cleared);
  EXPECT_EQ(report.coins, reward);
  EXPECT_EQ(report.level, 1);
  // The next level is built: only its own blocks exist, no dancer, no spinning pole.
  engine.Frame(1 / 60.f);
  EXPECT_TRUE(driver->SpinPolls().empty());
  EXPECT_TRUE(driver->Dancings().empty());
  EXPECT_EQ(driver->gemResult, 0);
  EXPECT_EQ(StageGemCounter::Singleton->GemCount(), 0);
  // The run already includes its goal, so the two lists together cover every block of the new
  // level; a block left from the old one would make the scene's count larger.
  const std::size_t blocks = driver->Blocks().size() + driver->EndRewardBlocks().run.size();
  EXPECT_EQ(engine.scene.FindObjectsOfType<StageBlock>().size(), blocks);
  EXPECT_EQ(driver->_levelText->GetText(), "Level 2");
  EXPECT_FALSE(driver->_clearPanel->IsShown());
}

}  // namespace
}  // namespace sky

// The bot on the shipped game scene, in-process at 1/60 s: what it earns adds up with the wallet
// on disk, its runs repeat by seed, and it earns more than a player who never steers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/FailurePanel.h"
#include "level/StageInitializer.h"
#include "platform/data/SceneLoader.h"
#include "platform/prefs/Prefs.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "player/PlayerGroup.h"
#include "services/TotalCoin.h"
#include "support/GameScene.h"
#include "support/TempDir.h"
#include "tools/AutoPlayer.h"

namespace sky {
namespace {

constexpr float kDt = 1 / 60.f;
constexpr int kFramesPerLevel = 60 * 60;

bool Same(const std::vector<LevelReport>& a, const std::vector<LevelReport>& b) {
  auto same = [](const LevelReport& x, const LevelReport& y) {
    return x.level == y.level && x.stage == y.stage && x.cleared == y.cleared && x.gems == y.gems &&
           x.reward == y.reward && x.coins == y.coins && x.frame == y.frame;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

/// The shipped game scene with its level reports collected.
struct Game {
  explicit Game(const std::string& userDir = {}) {
    // Not through Boot: these runs assume no deployment configuration, so no ads are served and
    // no rewarded bonus adds to the rewards (AdFlowRunTest counts those).
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = userDir;
    InstallSceneLoader(engine);
    EXPECT_TRUE(test::LoadConsentedGameScene(engine));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
    subscription = driver->OnLevelLeft().Subscribe([this](const LevelReport& r) { reports.push_back(r); });
  }
  /// Steps frames, letting `player` queue its input before each, until `levels` levels have been
  /// left or the frame budget is spent.
  void Play(int levels, const std::function<void()>& player) {
    for (long f = 0; f < static_cast<long>(levels) * kFramesPerLevel && static_cast<int>(reports.size()) < levels;
         ++f) {
      player();
      engine.Frame(kDt);
    }
    ASSERT_EQ(static_cast<int>(reports.size()), levels) << "levels left";
  }

  Engine engine;
  StageInitializer* driver = nullptr;
  std::vector<LevelReport> reports;
  Subscription subscription;
};

/// A player who touches once to start and never steers, and presses whichever result button
/// shows. Returns the ended level's panel state through the driver.
struct TouchOnlyPlayer {
  void operator()(Game& game) {
    StageInitializer& d = *game.driver;
    Engine& e = game.engine;
    if (d.GetState() == StageInitializer::State::Title) {
      if (++titleFrames == 20) e.input.pointers.push_back({PointerPhase::Down, {540, 700}, 0});
      return;
    }
    titleFrames = 0;
    Button* button = d._clearPanel->IsShown()     ? d._clearPanel->NextButton()
                     : d._failurePanel->IsShown() ? d._failurePanel->RetryButton()
                                                  : nullptr;
    if (button && ++panelFrames == 30) e.input.clicks.push_back(button->GetNode().Path());
    if (!button) panelFrames = 0;
  }
  int titleFrames = 0;
  int panelFrames = 0;
};

TEST(AutoPlayerTest, CoinsInTheReportsAddUpWithTheWalletOnDisk) {
  test::TempDir dir;
  std::vector<LevelReport> reports;
  {
    Game game(dir.Path());
    AutoPlayer bot(1);
    TouchOnlyPlayer idle;
    game.driver->SetSeed(1);
    // Every fourth level the player lets go of steering, so failures and retries are in the mix.
    game.Play(8, [&] {
      if (game.reports.size() % 4 == 3)
        idle(game);
      else
        bot.BeforeFrame(game.engine);
    });
    reports = game.reports;
    EXPECT_EQ(TotalCoin::Value(), reports.back().coins);
  }

  // A cleared level pays its reward (humans times gems); a failed one keeps the gems picked up.
  int coins = 0, cleared = 0, failed = 0;
  for (const LevelReport& r : reports) {
    SCOPED_TRACE("level " + std::to_string(r.level) + " stage " + std::to_string(r.stage));
    coins += r.cleared ? r.reward : r.gems;
    EXPECT_EQ(r.coins, coins) << "the stored total after the level";
    EXPECT_EQ(r.level, cleared + 1) << "a retry replays the same level";
    if (r.cleared) {
      EXPECT_GT(r.reward, 0);
      EXPECT_EQ(r.reward % std::max(r.gems, 1), 0) << "the reward is a whole multiple of the gems";
    }
    (r.cleared ? cleared : failed) += 1;
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(cleared, failed) << "the bot clears most levels";

  // The store on disk, opened afresh, holds the same totals.
  const std::unique_ptr<Prefs> store = Prefs::Open(dir.Path());
  ASSERT_TRUE(store->Persistent());
  EXPECT_EQ(store->GetInt(TotalCoin::KEY), coins);
  EXPECT_EQ(store->GetInt("CLEARED_LEVEL"), cleared);
}

TEST(AutoPlayerTest, ASeedRepeatsItsRunAndAnotherSeedPlaysDifferently) {
  auto run = [](unsigned seed) {
    Game game;
    AutoPlayer bot(seed);
    game.driver->SetSeed(seed);
    game.Play(3, [&] { bot.BeforeFrame(game.engine); });
    return game.reports;
  };
  const std::vector<LevelReport> first = run(7);
  EXPECT_TRUE(Same(first, run(7)));
  EXPECT_FALSE(Same(first, run(8)));
}

TEST(AutoPlayerTest, EveryStageRewardsSteering) {
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    auto play = [stage](bool steer) {
      Game game;
      game.driver->_isDebug = true;
      game.driver->_debugIndex = stage;
      AutoPlayer bot(1);
      TouchOnlyPlayer idle;
      game.Play(1, [&] { steer ? bot.BeforeFrame(game.engine) : idle(game); });
      return game.reports.empty() ? LevelReport{} : game.reports.front();
    };
    const LevelReport steered = play(true), idle = play(false);
    EXPECT_TRUE(steered.cleared);
    EXPECT_GT(steered.reward, idle.cleared ? idle.reward : idle.gems);
    EXPECT_GT(steered.reward, 10);
  }
}

TEST(AutoPlayerTest, AnOfflineSpellFreezesTheRunAndTheBotWaitsItOut) {
  Game game;
  AutoPlayer bot(1);
  game.driver->SetSeed(1);
  Node& group = game.driver->_playerGroup->GetNode();
  Vec3 atOffline{0}, beforeOnline{0};
  int frame = 0;
  game.Play(1, [&] {
    ++frame;
    if (frame == 300) game.engine.input.device.push_back({DeviceEventType::Offline});
    if (frame == 600) game.engine.input.device.push_back({DeviceEventType::Online});
    if (frame == 301) atOffline = group.Position();
    if (frame == 600) beforeOnline = group.Position();
    bot.BeforeFrame(game.engine);
  });
  ASSERT_GT(frame, 700);
  EXPECT_GT(atOffline.z, 1.0f) << "the run was under way";
  EXPECT_EQ(atOffline, beforeOnline) << "frozen from the offline report to the online one";
  EXPECT_TRUE(game.reports.front().cleared) << "and the bot played on afterwards";
}

TEST(AutoPlayerTest, TheButtonsItLooksForFollowTheScene) {
  // Each step changes the scene, then the path must lead to the button listed (or to none),
  // as a fresh search would find it.
  Engine engine;
  constexpr const char* kPath = "Canvas/Panel/OK";
  Node& canvas = engine.scene.CreateNode("Canvas");
  Node* panel = &engine.scene.CreateNode("Panel", &canvas);
  Button* first = &engine.scene.CreateNode("OK", panel).AddComponent<Button>();
  Button* second = nullptr;
  AutoPlayer::Buttons buttons;
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<const Button*()> expected;
  };
  const Case cases[] = {
      {"as built", [] {}, [&] { return first; }},
      {"a second button on the node", [&] { second = &first->GetNode().AddComponent<Button>(); },
       [&] { return first; }},
      {"the first button destroyed", [&] { engine.scene.Destroy(*first); }, [&] { return second; }},
      {"the node renamed", [&] { second->GetNode().SetName("Cancel"); }, [] { return nullptr; }},
      {"another node takes the name", [&] { first = &engine.scene.CreateNode("OK", panel).AddComponent<Button>(); },
       [&] { return first; }},
      {"the panel destroyed", [&] { engine.scene.Destroy(*panel); }, [] { return nullptr; }},
      {"a new panel with the button",
       [&] {
         panel = &engine.scene.CreateNode("Panel", &canvas);
         first = &engine.scene.CreateNode("OK", panel).AddComponent<Button>();
       },
       [&] { return first; }},
      {"the button moved off the path", [&] { first->GetNode().SetParent(&canvas); }, [] { return nullptr; }},
  };
  for (const Case& c : cases) {
    (void)buttons.At(engine, kPath);
    c.change();
    EXPECT_EQ(buttons.At(engine, kPath), c.expected()) << c.what;
  }
}

}  // namespace
}  // namespace sky

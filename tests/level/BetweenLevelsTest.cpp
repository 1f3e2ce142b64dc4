// Between levels on the real game scene: the next and retry buttons, the interstitial rule and
// its pacing, and the clear panel's rewarded offer, with the local ad network's outcomes forced.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ads/IAdManager.h"
#include "ads/InterstitialTimer.h"
#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/FailurePanel.h"
#include "level/StageGemCounter.h"
#include "level/StageInitializer.h"
#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/adnetwork/AdOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "player/PlayerGroup.h"
#include "services/RemoteConfigDataStore.h"
#include "services/TotalCoin.h"
#include "support/GameScene.h"

namespace sky {
namespace {

class BetweenLevelsTest : public testing::Test {
 protected:
  /// The game scene with the shipped configuration, every ad filling at once.
  void Boot(const std::function<void(AdsConfig&)>& ads = {}) {
    DeploymentConfig config;
    std::vector<DataError> errors;
    ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
    config.ads.init_delay = 0;
    for (auto& [id, unit] : config.ads.units) {
      unit.fill_rate = 1;
      unit.load_latency = 0;
      unit.display_failure_rate = 0;
    }
    config.ads.interstitial_close_after = 1;
    config.ads.rewarded_duration = 1;
    if (ads) ads(config.ads);
    engine.SetConfig(config);
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    InstallSceneLoader(engine);
    ASSERT_TRUE(test::LoadConsentedGameScene(engine));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
    ASSERT_NE(driver, nullptr);
    engine.RunFrames(3);
    store = RemoteConfigDataStore::Instance();
    ASSERT_NE(store, nullptr);
    // The remote values land first, so the spans the tests set hold while a reward drains.
    RunUntil([&] { return store->IsAlreadyFetched(); }, 60 * 10);
    manager = IAdManager::Instance();
    ASSERT_NE(manager, nullptr);
  }
  bool RunUntil(const std::function<bool()>& done, int limit = 60 * 30) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine.Frame(1 / 60.f);
    }
    return done();
  }
  /// The clear panel as the end-reward run leaves it, with `reward` to pay.
  void Clear(int reward) {
    // The end-reward run has taken the group off the level's first pole.
    driver->_playerGroup->Transform().SetParent(nullptr, true);
    driver->gemResult = reward;
    driver->_clearPanel->SetCount(reward);
    driver->_clearPanel->Show();
  }
  void Press(Button* button) { ASSERT_TRUE(button->Click()); }
  /// The next button, and the frames while the reward drains into the coin counter.
  void PressNext() {
    Press(driver->_clearPanel->NextButton());
    ASSERT_TRUE(driver->_clearPanel->IsDraining());
    ASSERT_TRUE(RunUntil([&] { return !driver->_clearPanel->IsDraining(); }, 60 * 5));
  }
  bool Covered() { return engine.Get<AdNetwork>().CoversGame(); }
  void CloseAd() {
    ASSERT_TRUE(RunUntil([&] { return !engine.Get<AdNetwork>().Overlay().EnabledClosePath().empty(); }));
    engine.input.clicks.push_back(engine.Get<AdNetwork>().Overlay().EnabledClosePath());
    engine.Frame(1 / 60.f);
  }
  /// Whether the next level has been built (the finished one is destroyed at the press).
  bool Title() { return !driver->Blocks().empty() && driver->Blocks().front(); }

  // Declared before the engine and so destroyed after it, which keeps the capture alive while the
  // engine shuts down.
  LogCapture log;
  Engine engine;
  StageInitializer* driver = nullptr;
  RemoteConfigDataStore* store = nullptr;
  IAdManager* manager = nullptr;
};

TEST_F(BetweenLevelsTest, FromTheFourthClearedLevelOnAPacedInterstitialComesBeforeTheNextLevel) {
  Boot();
  store->InterstitalSpan.Value = 0;
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady(); }));
  ClearedLevel::SetValue(2);
  // Without a timer in the scene, asking for it would say so.
  engine.scene.Destroy(InterstitialTimer::Instance()->GetNode());
  log.Clear();
  Clear(10);
  PressNext();
  EXPECT_EQ(ClearedLevel::Value(), 3);
  EXPECT_TRUE(Title()) << "built at once";
  EXPECT_EQ(log.Count(LogLevel::Warning, "InterstitialTimeris nothing"), 0) << "the timer was not asked";
  engine.scene.CreateNode("InterstitialTimer").AddComponent<InterstitialTimer>();

  LevelReport report;
  auto sub = driver->OnLevelLeft().Subscribe([&](const LevelReport& r) { report = r; });
  Clear(10);
  PressNext();
  EXPECT_EQ(ClearedLevel::Value(), 4);
  EXPECT_TRUE(Covered()) << "the interstitial shows";
  EXPECT_FALSE(Title());
  CloseAd();
  engine.Frame(1 / 60.f);  // the hidden event, then the wait's step
  const double closed = engine.time.GameTime();
  ASSERT_TRUE(RunUntil([&] { return Title(); }));
  EXPECT_NEAR(engine.time.GameTime() - closed, 0.1, 1.0 / 60 + 1e-6) << "built 0.1 s after it closed";
  EXPECT_TRUE(report.interstitial);
  EXPECT_EQ(report.level, 4);

  // A retry asks the timer too: the interval restarted when the ad ended.
  store->InterstitalSpan.Value = 1000;
  driver->_playerGroup->Transform().SetParent(nullptr, true);
  driver->_failurePanel->Show();
  Press(driver->_failurePanel->RetryButton());
  EXPECT_FALSE(Covered());
  EXPECT_TRUE(Title());
  EXPECT_FALSE(report.interstitial);
  store->InterstitalSpan.Value = 0;
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady(); }));
  driver->_playerGroup->Transform().SetParent(nullptr, true);
  driver->_failurePanel->Show();
  Press(driver->_failurePanel->RetryButton());
  EXPECT_TRUE(Covered());
}

TEST_F(BetweenLevelsTest, WithNothingLoadedOrADisplayFailureTheNextLevelFollowsAndTheIntervalRestarts) {
  Boot([](AdsConfig& ads) { ads.units[ads.android.interstitial].fill_rate = 0; });
  store->InterstitalSpan.Value = 0;
  ClearedLevel::SetValue(5);
  Clear(10);
  PressNext();
  const double pressed = engine.time.GameTime();
  EXPECT_FALSE(Title());
  ASSERT_TRUE(RunUntil([&] { return Title(); }));
  EXPECT_NEAR(engine.time.GameTime() - pressed, 0.1, 1.0 / 60 + 1e-6);
  store->InterstitalSpan.Value = 1;
  EXPECT_FALSE(InterstitialTimer::Instance()->CanShow()) << "restarted at the press";

  // Every display fails: the wait ends as if it had closed, and the level follows.
  engine.Get<AdNetwork>();
  DeploymentConfig config = engine.Config();
  for (auto& [id, unit] : config.ads.units) {
    unit.fill_rate = 1;
    unit.display_failure_rate = 1;
  }
  engine.SetConfig(config);
  store->InterstitalSpan.Value = 0;
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady(); }, 60 * 10));
  Clear(10);
  PressNext();
  ASSERT_TRUE(RunUntil([&] { return Title(); }, 60));
  EXPECT_EQ(ClearedLevel::Value(), 7);
}

TEST_F(BetweenLevelsTest, TheBonusPaysTheRewardOnceMorePerGrantAndNothingForAnAdClosedEarlyOrNotShown) {
  Boot();
  ASSERT_TRUE(RunUntil([&] { return manager->IsRewardedAdReady(0); }));
  const int coins = TotalCoin::Value();
  Clear(30);
  Button* bonus = driver->_clearPanel->BonusButton();
  ASSERT_NE(bonus, nullptr);
  ASSERT_TRUE(bonus->IsActiveAndEnabled()) << "offered while a rewarded ad is ready";
  EXPECT_EQ(bonus->GetNode().Find("Label")->GetComponent<Text>()->GetText(), "\u00d72 coins");
  Press(bonus);
  EXPECT_TRUE(Covered());
  CloseAd();
  engine.RunFrames(2);
  EXPECT_EQ(TotalCoin::Value(), coins + 30);
  EXPECT_TRUE(driver->_clearPanel->BonusGranted());
  RunUntil([&] { return manager->IsRewardedAdReady(0); });
  EXPECT_FALSE(bonus->IsActiveAndEnabled()) << "once per level";
  LevelReport report;
  auto sub = driver->OnLevelLeft().Subscribe([&](const LevelReport& r) { report = r; });
  PressNext();
  EXPECT_TRUE(report.bonus);
  EXPECT_EQ(report.bonusCoins, 30);
  EXPECT_EQ(report.reward, 30) << "the next button's share, the bonus apart";
  EXPECT_EQ(TotalCoin::Value(), coins + 60) << "the next button pays as before";

  // An ad closed before it grants pays nothing.
  DeploymentConfig early = engine.Config();
  early.ads.rewarded_close_after = 0.2;
  engine.SetConfig(early);
  ASSERT_TRUE(RunUntil([&] { return manager->IsRewardedAdReady(0); }));
  Clear(30);
  Press(bonus);
  ASSERT_TRUE(Covered());
  CloseAd();
  engine.RunFrames(90);
  EXPECT_FALSE(Covered());
  EXPECT_EQ(TotalCoin::Value(), coins + 60);
  EXPECT_FALSE(driver->_clearPanel->BonusGranted());
  PressNext();

  // An ad that fails to display pays nothing.
  DeploymentConfig config = engine.Config();
  for (auto& [id, unit] : config.ads.units) unit.display_failure_rate = 1;
  engine.SetConfig(config);
  ASSERT_TRUE(RunUntil([&] { return manager->IsRewardedAdReady(0); }));
  Clear(30);
  Press(bonus);
  engine.RunFrames(30);
  EXPECT_EQ(TotalCoin::Value(), coins + 90) << "the next button's 30 and nothing more";
  EXPECT_FALSE(driver->_clearPanel->BonusGranted());
}

TEST_F(BetweenLevelsTest, TheOfferIsOffWhenTheDeploymentSaysSo) {
  Boot([](AdsConfig& ads) { ads.rewarded_bonus = false; });
  // An ad must be ready first, or the button would be off for that reason and the switch would go
  // untested.
  ASSERT_TRUE(RunUntil([&] { return manager->IsRewardedAdReady(0); }));
  Clear(30);
  EXPECT_FALSE(driver->_clearPanel->BonusButton()->IsActiveAndEnabled());
}

}  // namespace
}  // namespace sky

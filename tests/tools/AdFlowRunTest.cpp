// Ten levels played by the bot on the shipped game scene and configuration, with its ads: the
// interstitials come from the fourth cleared level on, never closer together than the span, and
// are counted by the analytics; with every display failing the levels still follow one another.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "level/StageInitializer.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/scene/Engine.h"
#include "services/RemoteConfigDataStore.h"
#include "services/TotalCoin.h"
#include "support/TempDir.h"
#include "tools/AutoPlayer.h"

namespace sky {
namespace {

struct BotRun {
  explicit BotRun(const std::function<void(AdsConfig&)>& ads = {}) {
    DeploymentConfig config;
    std::vector<DataError> errors;
    EXPECT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
    if (ads) ads(config.ads);
    engine.SetConfig(config);
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = dir.Path();
    engine.trace.Capture();
    InstallSceneLoader(engine);
    EXPECT_TRUE(engine.scene.LoadNow("GameScene"));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
    subscription = driver->OnLevelLeft().Subscribe([this](const LevelReport& r) { reports.push_back(r); });
    AutoPlayer bot(1);
    for (long f = 0; f < 60L * 60 * 10 && reports.size() < 10; ++f) {
      bot.BeforeFrame(engine);
      engine.Frame(1 / 60.f);
    }
  }
  /// Game times of the SDK's event `name`.
  std::vector<double> Times(const std::string& name) const {
    std::vector<double> out;
    for (const TraceRecord& r : engine.trace.RecordsOfType("sdk"))
      if (r.Has({{"sdk", "ads"}, {"event", name}})) out.push_back(r.t);
    return out;
  }
  std::string Progression() const {
    std::ifstream in(dir.Path() + "/analytics/progression.jsonl");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test::TempDir dir;
  Engine engine;
  StageInitializer* driver = nullptr;
  std::vector<LevelReport> reports;
  Subscription subscription;
};

TEST(AdFlowRun, InterstitialsComeFromTheFourthClearedLevelOnPacedAndCounted) {
  BotRun run;
  ASSERT_EQ(run.reports.size(), 10u);
  int shown = 0;
  for (const LevelReport& r : run.reports) {
    // The count of cleared levels when the next level was decided.
    const int cleared = r.cleared ? r.level : r.level - 1;
    if (r.interstitial) {
      ++shown;
      EXPECT_GE(cleared, 4) << "level " << r.level;
    }
  }
  EXPECT_GE(shown, 1);
  const std::vector<double> displayed = run.Times("InterstitialDisplayed");
  EXPECT_EQ(static_cast<int>(displayed.size()), shown);
  const double span = RemoteConfigDataStore::Instance()->InterstitalSpan.Value;
  for (std::size_t i = 1; i < displayed.size(); ++i) EXPECT_GE(displayed[i] - displayed[i - 1], span);
  const std::string progression = run.Progression();
  EXPECT_NE(progression.find("Inst_001"), std::string::npos);
  EXPECT_NE(progression.find("Inst_00" + std::to_string(shown)), std::string::npos);
}

TEST(AdFlowRun, TheReportsAccountForEveryCoinTheBonusPaid) {
  BotRun run;
  ASSERT_EQ(run.reports.size(), 10u);
  int coins = 0, bonuses = 0;
  for (const LevelReport& r : run.reports) {
    SCOPED_TRACE("level " + std::to_string(r.level));
    coins += r.cleared ? r.reward + r.bonusCoins : r.gems;
    EXPECT_EQ(r.coins, coins) << "the stored total after the level";
    EXPECT_EQ(r.bonusCoins, r.bonus ? r.reward : 0) << "the bonus pays the reward once more, once";
    bonuses += r.bonus;
  }
  EXPECT_GT(bonuses, 0) << "the bot takes some offers";
  EXPECT_EQ(TotalCoin::Value(), coins);
}

// What the player reads, from the trace's text events: each cleared level's panel ends on the
// reward plus what the offer paid, with the gems already in noted; the counter has counted the
// whole of it in before the next level's title; the rewarded ad names what it pays; and no
// number anywhere reads in exponent form.
TEST(AdFlowRun, TheCoinTextsAddUp) {
  BotRun run;
  ASSERT_EQ(run.reports.size(), 10u);
  const std::vector<TraceRecord> texts = run.engine.trace.RecordsOfType("text");
  const std::regex exponent("[0-9][eE][+-]?[0-9]");
  for (const TraceRecord& t : texts) EXPECT_FALSE(std::regex_search(t.Str("text"), exponent)) << t;
  auto lastBefore = [&](const std::string& node, std::int64_t from, std::int64_t to) {
    std::string last;
    for (const TraceRecord& t : texts)
      if (t.frame >= from && t.frame <= to && t.Str("node") == node) last = t.Str("text");
    return last;
  };
  auto firstAfter = [&](const std::string& node, std::int64_t from) -> const TraceRecord* {
    for (const TraceRecord& t : texts)
      if (t.frame > from && t.Str("node") == node) return &t;
    return nullptr;
  };
  std::int64_t levelStart = 0;
  int bonuses = 0;
  for (const LevelReport& r : run.reports) {
    SCOPED_TRACE("level " + std::to_string(r.level));
    if (r.cleared) {
      EXPECT_EQ(lastBefore("Canvas/ClearPanel/Window/Reward/Amount", levelStart, r.frame),
                "+" + std::to_string(r.reward + r.bonusCoins));
      if (r.gems > 0) {
        EXPECT_EQ(lastBefore("Canvas/ClearPanel/Window/Reward/Note", levelStart, r.frame - 1),
                  std::to_string(r.gems) + " already in");
      }
      // The next level's title: by then the counter shows the stored total.
      const TraceRecord* title = firstAfter("Canvas/Title/Level", r.frame);
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(lastBefore("Canvas/CoinLabel/Amount", 0, title->frame), std::to_string(r.coins));
      if (r.bonus) {
        ++bonuses;
        EXPECT_EQ(lastBefore("AdNetwork/Rewarded/Countdown", levelStart, r.frame),
                  "+" + std::to_string(r.bonusCoins) + " coins granted");
      }
    }
    levelStart = r.frame + 1;
  }
  EXPECT_GT(bonuses, 0) << "the bot takes some offers";
}

// The player chose to watch a rewarded ad: the interstitial clock starts again when it closes.
TEST(AdFlowRun, NoInterstitialWithinTheSpanOfARewardedAd) {
  BotRun run;
  const double span = RemoteConfigDataStore::Instance()->InterstitalSpan.Value;
  const std::vector<double> rewarded = run.Times("RewardedAdHidden");
  ASSERT_FALSE(rewarded.empty()) << "the bot takes some offers";
  for (double shown : run.Times("InterstitialDisplayed"))
    for (double closed : rewarded)
      if (closed <= shown) {
        EXPECT_GE(shown - closed, span) << "interstitial at " << shown << " s";
      }
}

TEST(AdFlowRun, WithEveryDisplayFailingTenLevelsStillFollowOneAnother) {
  BotRun run([](AdsConfig& ads) {
    for (auto& [id, unit] : ads.units) unit.display_failure_rate = 1;
  });
  ASSERT_EQ(run.reports.size(), 10u);
  for (const LevelReport& r : run.reports) EXPECT_FALSE(r.interstitial || r.bonus);
  EXPECT_FALSE(run.Times("InterstitialDisplayFailed").empty());
  EXPECT_EQ(run.Progression().find("Inst_"), std::string::npos);
}

}  // namespace
}  // namespace sky

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/Boot.h"
#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/PendingClear.h"
#include "level/StageGemCounter.h"
#include "level/StageInitializer.h"
#include "platform/data/SceneLoader.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "services/TotalCoin.h"
#include "support/GameScene.h"
#include "support/TempDir.h"
#include "tools/AutoPlayer.h"

namespace sky {
namespace {

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(Boot, BuildsTheEngineFromItsSettings) {
  test::TempDir dir;
  WriteFile(dir.File("overlay.json"), R"({"links": {"social_media": "https://example.org/ours"}})");
  const std::string userDir = dir.File("not/yet/there");
  for (const bool headless : {true, false}) {
    const Boot boot({.dataDir = SKY_SOURCE_DATA_DIR,
                     .userDir = userDir,
                     .configFile = dir.File("overlay.json"),
                     .headless = headless,
                     .seed = 7,
                     .offline = true});
    ASSERT_TRUE(boot.Ok()) << boot.Errors().front().Format();
    Engine engine;
    boot.Build(engine);
    EXPECT_EQ(engine.headless, headless);
    EXPECT_EQ(engine.calls.Mode(), headless ? CallMode::Sim : CallMode::Play);
    EXPECT_EQ(engine.seed, 7u);
    EXPECT_FALSE(engine.online);
    // The overlay changes what it names; the rest comes from the data dir's configuration.
    EXPECT_EQ(engine.Config().links.social_media, "https://example.org/ours");
    EXPECT_FALSE(engine.Config().links.terms_of_use.empty());
    // Preferences are kept in the user dir, which boot made.
    engine.Get<PrefsService>().Store().SetInt("probe", 1);
    EXPECT_FALSE(std::filesystem::is_empty(userDir));
    // Scenes load by name from the data dir.
    ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
    EXPECT_NE(engine.scene.FindObjectOfType<StageInitializer>(), nullptr);
  }
}

TEST(Boot, ALevelClearedWhenTheGameClosedOnItsPanelCountsAndPaysAtTheNextLaunchOnce) {
  test::TempDir dir;
  const Boot boot(
      {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.Path(), .headless = true, .seed = 1, .offline = true});
  ASSERT_TRUE(boot.Ok());
  // Plays with the bot until the clear panel shows (pressing Next too when `next`); the coins the
  // wallet holds once the clear is paid.
  auto play = [&](bool next) {
    // As the bot's own tests play: no deployment configuration, so no ad comes between.
    Engine engine;
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = dir.Path();
    InstallSceneLoader(engine);
    EXPECT_TRUE(test::LoadConsentedGameScene(engine));
    auto* driver = engine.scene.FindObjectOfType<StageInitializer>();
    const int before = ClearedLevel::Value();
    AutoPlayer bot(1);
    for (int f = 0; f < 60 * 120 && ClearedLevel::Value() == before; ++f) {
      if (!next && driver->_clearPanel->IsShown()) break;
      bot.BeforeFrame(engine);
      engine.Frame(1 / 60.f);
    }
    EXPECT_TRUE(next || driver->_clearPanel->IsShown()) << "no level was cleared";
    return TotalCoin::Value() + (next ? 0 : driver->gemResult - StageGemCounter::Singleton->GemCount());
  };
  auto stored = [&](const char* key) { return Prefs::Open(dir.Path())->GetInt(key, -1); };
  const int owed = play(false);  // closed on the clear panel
  EXPECT_EQ(stored(ClearedLevel::KEY), -1) << "Next was never pressed";
  EXPECT_EQ(stored(PendingClear::LEVEL_KEY), 1) << "the clear is kept the moment it happens";
  {
    Engine engine;
    boot.Build(engine);
    EXPECT_EQ(ClearedLevel::Value(), 1);
    EXPECT_EQ(TotalCoin::Value(), owed);
  }
  EXPECT_EQ(stored(PendingClear::LEVEL_KEY), -1);
  const int paid = play(true);  // the next level, Next pressed as usual
  EXPECT_EQ(stored(ClearedLevel::KEY), 2);
  {
    Engine engine;
    boot.Build(engine);
    EXPECT_EQ(ClearedLevel::Value(), 2) << "a clear applied by Next is not applied again";
    EXPECT_EQ(TotalCoin::Value(), paid);
  }
}

// A malformed key is the ad SDK's to report: the game starts and plays on without ads, as it
// does with no key at all.
TEST(Boot, AMalformedSdkKeyStartsTheGameWithoutAds) {
  test::TempDir dir;
  WriteFile(dir.File("key.json"), R"({"ads": {"sdk_key": "short-key!"}})");
  const Boot boot({.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("user"), .configFile = dir.File("key.json")});
  ASSERT_TRUE(boot.Ok()) << boot.Errors().front().Format();
  EXPECT_EQ(boot.Config().ads.sdk_key, "short-key!");
}

TEST(Boot, RefusesSettingsItCannotStartFromAndSaysWhere) {
  test::TempDir dir;
  WriteFile(dir.File("bad.json"), R"({"ads": {"sdk_key": 86}})");
  WriteFile(dir.File("a-file"), "");
  std::filesystem::create_directories(dir.File("data"));
  WriteFile(dir.File("data/physics.json"), R"({"layers": {"12": 1e999}})");
  struct Case {
    BootSettings settings;
    std::string expected;
  };
  const Case cases[] = {
      {{.dataDir = SKY_SOURCE_DATA_DIR, .configFile = dir.File("bad.json")},
       dir.File("bad.json") + ": /ads/sdk_key: expected a string, got int"},
      {{.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("a-file/user")},
       dir.File("a-file/user") + ": cannot create the user dir"},
      {{.dataDir = dir.File("data")},
       dir.File("data/physics.json") + ": line 1, column 23: invalid JSON: number overflow"},
  };
  for (const Case& c : cases) {
    const Boot boot(c.settings);
    EXPECT_FALSE(boot.Ok());
    ASSERT_EQ(boot.Errors().size(), 1u) << c.expected;
    EXPECT_EQ(boot.Errors()[0].Format().rfind(c.expected, 0), 0u) << boot.Errors()[0].Format();
    Engine engine;
    EXPECT_FALSE(BootEngine(engine, c.settings));
    EXPECT_TRUE(engine.dataDir.empty()) << "a refused boot builds nothing";
  }
}

}  // namespace
}  // namespace sky

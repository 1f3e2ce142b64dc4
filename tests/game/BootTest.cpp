#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "support/TempDir.h"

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

TEST(Boot, RefusesSettingsItCannotStartFromAndSaysWhere) {
  test::TempDir dir;
  WriteFile(dir.File("bad.json"), R"({"ads": {"sdk_key": "short"}})");
  WriteFile(dir.File("a-file"), "");
  std::filesystem::create_directories(dir.File("data"));
  WriteFile(dir.File("data/physics.json"), R"({"layers": {"12": 1e999}})");
  struct Case {
    BootSettings settings;
    std::string expected;
  };
  const Case cases[] = {
      {{.dataDir = SKY_SOURCE_DATA_DIR, .configFile = dir.File("bad.json")},
       dir.File("bad.json") + ": /ads/sdk_key: expected an SDK key"},
      {{.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("a-file/user")},
       dir.File("a-file/user") + ": cannot create the user dir"},
      {{.dataDir = dir.File("data")}, dir.File("data/physics.json") + ": line 1, column 23: invalid JSON: number overflow"},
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

// The consent screen from its shipped template, clicked by UI path as input scripts click it.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/DeploymentConfig.h"
#include "platform/data/Spawn.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/ui/Canvas.h"
#include "services/GDPRManager.h"
#include "support/TempDir.h"

namespace sky {
namespace {

class Probe : public Component {};

/// One launch: a game node and a component held back by the consent screen.
struct Launch {
  explicit Launch(const std::string& userDir, bool debug = false) {
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = userDir;
    DeploymentConfig config;
    config.links.terms_of_use = "https://example.org/terms";
    config.links.privacy_policy = "https://example.org/privacy";
    engine.SetConfig(config);
    engine.trace.Capture();
    game = &engine.scene.CreateNode("Game");
    probe = &engine.scene.CreateNode("Input").AddComponent<Probe>();
    Scene::BuildScope scope(engine.scene);  // as loading does: fields set before the creation step
    consent = SpawnAs<GDPRManager>(engine, TemplateRef{"ui/consent"});
    consent->debug = debug;
    consent->StopSceneNodes = {Ref<Node>(game)};
    consent->StopComponent = {Ref<Component>(probe)};
  }
  void Click(const std::string& button) {
    engine.input.clicks.push_back(consent->GetNode().Name() + "/Window/" + button);
    engine.Frame(1 / 60.f);
  }
  bool Shown() const { return consent->GetNode().ActiveSelf(); }
  bool GameOn() const { return game->ActiveSelf() && probe->Enabled(); }

  Engine engine;
  Node* game = nullptr;
  Probe* probe = nullptr;
  GDPRManager* consent = nullptr;
};

TEST(Consent, FirstLaunchWaitsForAcceptAndTheNextLaunchSkipsTheScreen) {
  test::TempDir dir;
  {
    Launch l(dir.Path());
    l.engine.RunFrames(3);
    EXPECT_TRUE(l.Shown());
    EXPECT_FALSE(l.game->ActiveSelf());
    EXPECT_FALSE(l.probe->Enabled());
    EXPECT_FALSE(PrefsService::Current().HasKey(GDPRManager::KEY));
    EXPECT_FALSE(l.engine.Get<Consent>().Given()) << "nothing may leave the device yet";

    l.Click("OKButton");
    EXPECT_TRUE(l.engine.Get<Consent>().Given());
    EXPECT_FALSE(l.Shown());
    EXPECT_TRUE(l.GameOn());
    EXPECT_TRUE(PrefsService::Current().HasKey(GDPRManager::KEY));
    EXPECT_EQ(PrefsService::Current().GetInt(GDPRManager::KEY, -1), 0);
  }
  Launch next(dir.Path());
  EXPECT_TRUE(next.engine.Get<Consent>().Given()) << "before any first frame";
  next.engine.Frame(1 / 60.f);
  EXPECT_FALSE(next.Shown());
  EXPECT_TRUE(next.GameOn());
}

TEST(Consent, DebugBringsTheScreenBackOverAStoredConsent) {
  test::TempDir dir;
  {
    Launch l(dir.Path());
    l.engine.Frame(1 / 60.f);
    l.Click("OKButton");
  }
  Launch again(dir.Path(), /*debug=*/true);
  again.engine.RunFrames(2);
  EXPECT_TRUE(again.Shown());
  EXPECT_FALSE(again.game->ActiveSelf());
  again.Click("OKButton");
  EXPECT_TRUE(again.GameOn());
  EXPECT_FALSE(again.Shown());
}

TEST(Consent, TheDocumentButtonsOpenTheConfiguredAddressesAndChangeNothingElse) {
  test::TempDir dir;
  Launch l(dir.Path());
  l.engine.Frame(1 / 60.f);
  l.Click("TermsButton");
  l.Click("PrivacyButton");
  const auto opened = l.engine.trace.RecordsOfType("open_url");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].Str("url"), "https://example.org/terms");
  EXPECT_EQ(opened[1].Str("url"), "https://example.org/privacy");
  EXPECT_TRUE(l.Shown());
  EXPECT_FALSE(l.game->ActiveSelf());
  EXPECT_TRUE(l.engine.trace.RecordsOfType("pref").empty());
}

}  // namespace
}  // namespace sky

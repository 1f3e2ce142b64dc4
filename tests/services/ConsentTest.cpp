// The consent screen from its shipped template, clicked by UI path as input scripts click it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/Spawn.h"
#include "platform/device/UrlOpener.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/ui/Canvas.h"
#include "services/GDPRManager.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Has no behaviour of its own; tests only read whether the consent screen has enabled or disabled
// it.
class Probe : public Component {};

/// One launch: a game node and a component held back by the consent screen.
struct Launch {
  /// `shipped`: the links of the shipped configuration, on a desktop (not headless).
  explicit Launch(const std::string& userDir, bool debug = false, bool shipped = false) {
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = userDir;
    DeploymentConfig config;
    config.links.terms_of_use = "https://example.org/terms";
    config.links.privacy_policy = "https://example.org/privacy";
    // Loads the shipped configuration into the same object, in place of relying on the example
    // links above.
    if (shipped) {
      std::vector<DataError> errors;
      EXPECT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
      engine.headless = false;
    }
    engine.SetConfig(config);
    engine.trace.Capture();
    game = &engine.scene.CreateNode("Game");
    probe = &engine.scene.CreateNode("Input").AddComponent<Probe>();
    Scene::BuildScope scope(engine.scene);  // as loading does: fields set before the creation step
    // The scope lasts until the constructor ends, so the creation step sees the three fields set
    // below. A consent stored by an earlier launch is therefore known as soon as a Launch has been
    // built.
    consent = SpawnAs<GDPRManager>(engine, TemplateRef{"ui/consent"});
    consent->debug = debug;
    consent->StopSceneNodes = {Ref<Node>(game)};
    consent->StopComponent = {Ref<Component>(probe)};
  }
  // The path starts at the screen's root node, and the button must sit directly under Window. The
  // click is queued, and the frame carries it out.
  void Click(const std::string& button) {
    engine.input.clicks.push_back(consent->GetNode().Name() + "/Window/" + button);
    engine.Frame(1 / 60.f);
  }
  bool Shown() const { return consent->GetNode().ActiveSelf(); }
  // Needs both halves, since the screen holds back whole nodes and single components separately.
  bool GameOn() const { return game->ActiveSelf() && probe->Enabled(); }

  Engine engine;
  Node* game = nullptr;
  Probe* probe = nullptr;
  GDPRManager* consent = nullptr;
};

TEST(Consent, FirstLaunchWaitsForAcceptAndTheNextLaunchSkipsTheScreen) {
  test::TempDir dir;
  {
    // The inner block ends this launch and destroys its engine before the next one opens the same
    // user directory, as quitting and restarting would.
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
    // The stored value is 0, so it is the presence of the key that marks consent, not a non-zero
    // value. The fallback of -1 keeps a missing key from passing as 0.
    EXPECT_EQ(PrefsService::Current().GetInt(GDPRManager::KEY, -1), 0);
  }
  Launch next(dir.Path());
  // Checked before a frame has run, so code that asks for consent in its first frame already gets
  // the right answer.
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
  // The same directory still holds the consent just stored; the debug flag alone brings the screen
  // back and stops the game until it is accepted again.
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
  // No preference was written, so opening a document does not count as accepting.
  EXPECT_TRUE(l.engine.trace.RecordsOfType("pref").empty());
}

// On the desktop the buttons hand the installed pages to the desktop's opener: here a stand-in
// xdg-open early on PATH, which writes down what it was given.
TEST(Consent, OnTheDesktopTheDocumentButtonsOpenThePagesThatShipWithTheGame) {
  test::TempDir dir;
  const std::string bin = dir.File("bin"), got = dir.File("opened.txt");
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << got << "'\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer that getenv returns.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin + ":" + path).c_str(), 1);

  LogCapture log;
  Launch l(dir.File("user"), /*debug=*/false, /*shipped=*/true);
  l.engine.Frame(1 / 60.f);
  l.Click("TermsButton");
  l.Click("PrivacyButton");
  // Put back as soon as both clicks are handled, so later tests in this process search the usual
  // directories.
  setenv("PATH", path.c_str(), 1);

  // The opener runs on after SDL has started it; what it wrote is read once it has written both.
  std::vector<std::string> opened;
  // Waits at most 1000 times 10 ms, about ten seconds, and stops early once both lines are there.
  // Each round rereads the file from the start, so the list is cleared first to avoid counting a
  // line twice.
  for (int wait = 0; wait < 1000 && opened.size() < 2; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened.clear();
    std::ifstream in(got);
    for (std::string line; std::getline(in, line);) opened.push_back(line);
  }
  // Resolved to an absolute path without symbolic links, the form in which the opened addresses
  // are expected.
  const std::string data = std::filesystem::canonical(SKY_SOURCE_DATA_DIR).string();
  const struct {
    const char* file;
    const char* title;
  } pages[] = {{"terms.html", "<title>Sky Chain: Terms of Use</title>"},
               {"privacy.html", "<title>Sky Chain: Privacy Policy</title>"}};
  // Shown if the assertion below fails, since a failed start of the opener would otherwise leave
  // nothing but a wrong count.
  std::string warnings;
  for (const LogLine& line : log.Lines()) warnings += line.message + "\n";
  ASSERT_EQ(opened.size(), 2u) << warnings;
  // The two openers run side by side, so either may write first.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{UrlOpener::FileUrl(data + "/legal/privacy.html"),
                                              UrlOpener::FileUrl(data + "/legal/terms.html")}));
  // An address alone does not prove that a page exists, so each file is read and its title
  // checked.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string file = data + "/legal/" + pages[i].file;
    std::ifstream page(file);
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find(pages[i].title), std::string::npos) << file;
  }
  EXPECT_TRUE(l.Shown()) << "reading the pages is not accepting them";
}

}  // namespace
}  // namespace sky

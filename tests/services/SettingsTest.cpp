/*
 * Boots the shipped settings UI, clicks its buttons, advances frames and compares what is shown
 * with what is stored, muted, gated or paid. Widgets are found by node path, and stored values are
 * read through the current preferences service. Tests that span a restart end one engine before
 * starting the next and share just the user dir. Presses take effect at once, while the switch's
 * look follows over later frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/Boot.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/Spawn.h"
#include "platform/fx/Audio.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "services/CoinRewardManager.h"
#include "services/HapticActiveManager.h"
#include "services/InstagramFollowButtonTapped.h"
#include "services/SettingsPanel.h"
#include "services/SoundActive.h"
#include "services/ToggleMobileUI.h"
#include "services/TotalCoin.h"
#include "services/TotalCoinObserver.h"
#include "services/VibrationActive.h"
#include "support/TempDir.h"

namespace sky {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kKnobTravel = 45;  // the knob's authored anchored x in the template

// Counts only what was traced after Capture(), so a launch's own boot is left out.
int WritesOf(const Engine& engine, const std::string& key) {
  int n = 0;
  for (const TraceRecord& r : engine.trace.RecordsOfType("pref")) n += r.Str("key") == key;
  return n;
}

// One launch of the game's settings UI from the shipped templates: a canvas with the settings
// (open button, manager, reward manager, hidden panel) and a coin label, the wallet and the
// haptics gate.
struct Launch {
  explicit Launch(const std::string& userDir = "") {
    EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = userDir}));
    // The shipped configuration deploys no social-media page; a deployment names its own.
    DeploymentConfig config = engine.Config();
    // Changed on a copy and set back before the templates are spawned, so the link has its address
    // from the start.
    config.links.social_media = "https://example.org/follow-us";
    engine.SetConfig(config);
    engine.trace.Capture();
    engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>();
    haptics = &engine.scene.CreateNode("Haptics").AddComponent<HapticActiveManager>();
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    settings = Spawn(engine, TemplateRef{"ui/settings"}, &canvas);
    coinLabel = Spawn(engine, TemplateRef{"ui/coin_label"}, &canvas);
    // After a failed spawn `panel` stays null, which a test can assert; the helpers below need
    // both nodes.
    if (!settings || !coinLabel) return;
    panel = settings->Find("Panel")->GetComponent<SettingsPanel>();
    engine.RunFrames(1);
  }

  Node& At(const std::string& path) const {
    Node* n = settings->Find(path);
    // An ASSERT cannot be used in a function that returns a value, so the path is reported this
    // way; callers must pass one that exists.
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  Node& Switch(const char* row) const { return At(std::string("Panel/Window/") + row + "/Switch"); }
  ToggleMobileUI& Toggle(const char* row) const { return *Switch(row).GetComponent<ToggleMobileUI>(); }
  Color Background(const char* row) const { return Switch(row).GetComponent<Image>()->GetColor(); }
  float KnobX(const char* row) const {
    return Switch(row).Find("Knob")->GetComponent<RectTransform>()->AnchoredPosition().x;
  }
  void Press(const char* row) const { EXPECT_TRUE(Switch(row).GetComponent<Button>()->Click()); }
  void OpenPanel() {
    EXPECT_TRUE(At("OpenButton").GetComponent<Button>()->Click());
    engine.RunFrames(1);  // the switches' first frame
  }
  void TapLink() const { EXPECT_TRUE(At("Panel/Window/FollowLink").GetComponent<Button>()->Click()); }
  bool MarkerShown() const { return At("Panel/Window/FollowLink/Reward").ActiveSelf(); }
  std::string CoinText() const { return coinLabel->Find("Amount")->GetComponent<Text>()->GetText(); }
  // Adding a half rounds to the nearest frame, so 0.1 s gives 6 frames even if the division lands
  // just under 6.
  void Seconds(float s) { engine.RunFrames(static_cast<int>(s / kDt + 0.5f), kDt); }

  Engine engine;
  HapticActiveManager* haptics = nullptr;
  Node* settings = nullptr;
  Node* coinLabel = nullptr;
  SettingsPanel* panel = nullptr;
};

// The value, the colour and the knob must agree: on is x = 45, off is x = -45. While an animation
// runs they do not, so this is for a switch at rest.
void ExpectShowsOn(const Launch& l, const char* row, bool on) {
  EXPECT_EQ(l.Toggle(row).Value, on) << row;
  EXPECT_EQ(l.Background(row), on ? ToggleMobileUI::ON_BG_COLOR : ToggleMobileUI::OFF_BG_COLOR) << row;
  EXPECT_FLOAT_EQ(l.KnobX(row), on ? kKnobTravel : -kKnobTravel) << row;
}

TEST(Settings, FirstLaunchShowsBothSwitchesOnAtOnceAndWritesNothing) {
  Launch l;
  ASSERT_NE(l.panel, nullptr);
  EXPECT_FALSE(l.panel->GetNode().ActiveSelf());
  l.OpenPanel();
  EXPECT_TRUE(l.panel->GetNode().ActiveSelf());
  ExpectShowsOn(l, "Sound", true);
  ExpectShowsOn(l, "Vibration", true);
  EXPECT_EQ(l.Toggle("Sound").handlePosX, kKnobTravel);
  // With no stored key both switches read as on, and showing that default must not store it.
  EXPECT_EQ(WritesOf(l.engine, SoundActive::KEY), 0);
  EXPECT_EQ(WritesOf(l.engine, VibrationActive::KEY), 0);
  EXPECT_FALSE(l.engine.Get<Audio>().Muted());
  EXPECT_TRUE(l.haptics->IsActivated());

  EXPECT_TRUE(l.At("Panel/Window/CloseButton").GetComponent<Button>()->Click());
  EXPECT_FALSE(l.panel->GetNode().ActiveSelf());
}

TEST(Settings, PressingTheSoundSwitchAnimatesStoresAndMutesAndTheNextLaunchShowsItOff) {
  test::TempDir dir;
  {
    Launch l(dir.Path());
    l.OpenPanel();
    l.Press("Sound");
    EXPECT_FALSE(l.Toggle("Sound").Value);
    // The fallback of -1 tells a stored 0 from a missing key. The store and the mute happen in the
    // press itself, before a frame has run.
    EXPECT_EQ(PrefsService::Current().GetInt(SoundActive::KEY, -1), 0);
    EXPECT_TRUE(l.engine.Get<Audio>().Muted());

    // The knob arrives halfway through the colour change (0.18 s of 0.36 s).
    l.engine.RunFrames(5);
    // 5 frames are 0.083 s, so the knob is on its way; 11 are 0.183 s, just past its 0.18 s; 22
    // are 0.367 s, just past the colour's 0.36 s.
    EXPECT_LT(l.KnobX("Sound"), kKnobTravel);
    EXPECT_GT(l.KnobX("Sound"), -kKnobTravel);
    l.engine.RunFrames(6);
    EXPECT_FLOAT_EQ(l.KnobX("Sound"), -kKnobTravel);
    EXPECT_NE(l.Background("Sound"), ToggleMobileUI::OFF_BG_COLOR);
    l.engine.RunFrames(11);
    ExpectShowsOn(l, "Sound", false);
    ExpectShowsOn(l, "Vibration", true);
  }
  Launch next(dir.Path());
  // Checked before the panel is opened: the stored state is applied by the launch, not by showing
  // the switch.
  EXPECT_TRUE(next.engine.Get<Audio>().Muted());
  next.OpenPanel();
  ExpectShowsOn(next, "Sound", false);
  EXPECT_EQ(WritesOf(next.engine, SoundActive::KEY), 0);
}

TEST(Settings, ASecondPressCompletesTheFirstAnimationAndRunsInFull) {
  Launch l;
  l.OpenPanel();
  l.Press("Sound");
  // 3 frames, well inside the first animation, so the second press finds it unfinished.
  l.Seconds(0.05f);
  l.Press("Sound");
  // The first animation jumped to its end before the second began.
  EXPECT_FLOAT_EQ(l.KnobX("Sound"), -kKnobTravel);
  EXPECT_EQ(l.Background("Sound"), ToggleMobileUI::OFF_BG_COLOR);
  l.Seconds(0.1f);
  EXPECT_GT(l.KnobX("Sound"), -kKnobTravel);
  EXPECT_LT(l.KnobX("Sound"), kKnobTravel);
  // 0.1 s and 0.3 s make 24 frames since the second press, more than the 0.36 s of a full
  // animation.
  l.Seconds(0.3f);
  ExpectShowsOn(l, "Sound", true);
  EXPECT_EQ(PrefsService::Current().GetInt(SoundActive::KEY, -1), 1);
  // One write for each press, first 0 and then 1.
  EXPECT_EQ(WritesOf(l.engine, SoundActive::KEY), 2);
  EXPECT_FALSE(l.engine.Get<Audio>().Muted());
}

TEST(Settings, TheVibrationSwitchGatesHaptics) {
  Launch l;
  l.OpenPanel();
  l.Press("Vibration");
  EXPECT_EQ(PrefsService::Current().GetInt(VibrationActive::KEY, -1), 0);
  EXPECT_FALSE(l.haptics->IsActivated());
  // With the gate closed this must leave no trace record, not merely a weaker effect.
  l.haptics->Impact();
  EXPECT_TRUE(l.engine.trace.RecordsOfType("haptic").empty());
  l.Press("Vibration");
  EXPECT_TRUE(l.haptics->IsActivated());
}

TEST(Settings, StoredNumbersOtherThanOneReadAsOff) {
  Engine engine;
  const int stored[] = {0, 2, -1};
  // Just 1 reads as on; 2 and -1 are off although they are not zero.
  for (int n : stored) {
    PrefsService::Current().SetInt(SoundActive::KEY, n);
    EXPECT_FALSE(SoundActive::Value()) << n;
  }
  PrefsService::Current().DeleteKey(SoundActive::KEY);
  // A missing key has a default of its own for each setting: sound is on, the follow button is not
  // tapped.
  EXPECT_TRUE(SoundActive::Value());
  EXPECT_FALSE(InstagramFollowButtonTapped::Value());
}

TEST(ToggleMobileUI, SetValueBeforeTheFirstFrameIsShownThenAndRaisesNothing) {
  Launch l;
  ToggleMobileUI& toggle = l.Toggle("Sound");
  int raised = 0;
  toggle.OnValueChanged.Add([&](bool) { ++raised; });
  toggle.SetValue(false);
  // The launch has run a frame, but the panel was hidden, so the switch has not started. The value
  // set now has to survive its start, which also places the knob and the colour.
  EXPECT_FALSE(toggle.isStarted);
  l.OpenPanel();
  ExpectShowsOn(l, "Sound", false);
  toggle.SetValue(true);
  ExpectShowsOn(l, "Sound", true);  // no animation once started either
  EXPECT_EQ(raised, 0);
}

TEST(ToggleMobileUI, HandlersHearTheNewStateAndOnesAddedMeanwhileWaitForTheNextPress) {
  Launch l;
  l.OpenPanel();
  ToggleMobileUI& toggle = l.Toggle("Vibration");
  std::vector<bool> heard;
  toggle.OnValueChanged.Add([&](bool on) {
    heard.push_back(on);
    // Adds a second handler from inside the first call, once. It must not hear that same press, or
    // the first result would be {false, false}; on the next press both hear true.
    if (heard.size() == 1) toggle.OnValueChanged.Add([&](bool later) { heard.push_back(later); });
  });
  toggle.SwitchToggle();
  EXPECT_EQ(heard, (std::vector<bool>{false}));
  toggle.SwitchToggle();
  EXPECT_EQ(heard, (std::vector<bool>{false, true, true}));
}

TEST(UrlLink, WithNoListenersATapOnlyOpensTheConfiguredAddress) {
  Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  DeploymentConfig config;
  config.links.social_media = "https://example.org/follow-us";
  engine.SetConfig(config);
  engine.trace.Capture();
  Node& canvas = engine.scene.CreateNode("Canvas");
  canvas.AddComponent<Canvas>();
  // The panel alone, without the rest of the settings template. Its link has one handler, and a
  // tap opens the address but writes no preference and leaves the reward marker, so paying and
  // hiding are not done by the panel itself.
  auto* panel = SpawnAs<SettingsPanel>(engine, TemplateRef{"ui/settings_panel"}, &canvas);
  ASSERT_NE(panel, nullptr);
  panel->Show();
  engine.RunFrames(1);
  ASSERT_EQ(panel->InstagramLink()->OnClickLink.Count(), 1u);
  EXPECT_TRUE(panel->GetNode().Find("Window/FollowLink")->GetComponent<Button>()->Click());
  const auto opened = engine.trace.RecordsOfType("open_url");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].Str("url"), "https://example.org/follow-us") << opened[0];
  EXPECT_TRUE(engine.trace.RecordsOfType("pref").empty());
  EXPECT_TRUE(panel->GetNode().Find("Window/FollowLink/Reward")->ActiveSelf());
}

TEST(CoinReward, TheFirstTapPaysOnceOpensTheLinkAndHidesTheMarker) {
  test::TempDir dir;
  {
    Launch l(dir.Path());
    l.OpenPanel();
    EXPECT_TRUE(l.MarkerShown());
    EXPECT_EQ(l.CoinText(), "0");
    l.TapLink();
    // The wallet, the label and the marker change within the tap, with no frame in between.
    EXPECT_EQ(TotalCoinObserver::Singleton->Coin.Value(), CoinRewardManager::INSTA_RWD);
    EXPECT_EQ(l.CoinText(), "100");
    EXPECT_FALSE(l.MarkerShown());
    EXPECT_EQ(PrefsService::Current().GetInt(InstagramFollowButtonTapped::KEY, -1), 1);
    const auto opened = l.engine.trace.RecordsOfType("open_url");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].Flag("opened")) << opened[0];

    l.TapLink();
    EXPECT_EQ(TotalCoin::Value(), 100);
    EXPECT_FALSE(l.MarkerShown());
    // The second tap opens the link again; it is just the reward that is paid once.
    EXPECT_EQ(l.engine.trace.RecordsOfType("open_url").size(), 2u);
  }
  Launch next(dir.Path());
  EXPECT_FALSE(next.MarkerShown());
  next.OpenPanel();
  // The stored 1 carries over to the new launch, so this tap opens the link but leaves the balance
  // at 100.
  next.TapLink();
  EXPECT_EQ(TotalCoin::Value(), 100);
  EXPECT_EQ(next.CoinText(), "100");
}

TEST(CoinReward, OnlyAStoredOneCountsAsTapped) {
  struct Case {
    int stored;
    bool paid;
  };
  // Any stored number but 1 counts as not tapped, so 2 and -1 still show the marker and pay.
  const Case cases[] = {{0, true}, {1, false}, {2, true}, {-1, true}};
  for (const Case& c : cases) {
    test::TempDir dir;
    {
      // This engine serves just to put the two values in the user dir; it ends before the launch
      // reads them.
      Engine seed;
      seed.userDir = dir.Path();
      PrefsService::Current().SetInt(InstagramFollowButtonTapped::KEY, c.stored);
      // A balance that is not zero shows that the reward is added: 5 becomes 105, or stays 5 when
      // the stored number is 1.
      TotalCoin::SetValue(5);
    }
    Launch l(dir.Path());
    EXPECT_EQ(l.MarkerShown(), c.paid) << c.stored;
    l.OpenPanel();
    l.TapLink();
    EXPECT_EQ(TotalCoin::Value(), c.paid ? 105 : 5) << c.stored;
    // Whatever number was stored, the tap leaves a 1, so a later launch would not pay again.
    EXPECT_EQ(PrefsService::Current().GetInt(InstagramFollowButtonTapped::KEY, -1), 1) << c.stored;
  }
}

}  // namespace
}  // namespace sky

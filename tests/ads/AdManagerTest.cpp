// The ad manager contract and its mediation binding, on the local ad network with its outcomes
// forced by configuration.
#include <gtest/gtest.h>

#include "ads/AdsTestSupport.h"

namespace sky {
namespace {

using test::AdsTest;

// Records what the contract's handlers receive, then handles as the contract does.
class RecordingAdManager : public MediationAdManager {
 public:
  // Gives the subclass its own registry entry. The cast selects the LoadInterstitial overload
  // without parameters. The field table is copied from MediationAdManager, so the same fields can
  // be set by name on either type. Both entries must exist by then, because the results of Find
  // are dereferenced at once.
  static void Register() {
    RegisterComponent<RecordingAdManager>("RecordingAdManager");
    ComponentRegistry::Global().AddOperation<RecordingAdManager>(
        "LoadInterstitial", static_cast<void (RecordingAdManager::*)()>(&RecordingAdManager::LoadInterstitial));
    ComponentRegistry::Global().Find(std::type_index(typeid(RecordingAdManager)))->fields =
        ComponentRegistry::Global().Find(std::type_index(typeid(MediationAdManager)))->fields;
  }
  // Arguments of each rewarded load failure in order of arrival, including those of ids that stand
  // in no slot.
  std::vector<AdArgs> rewardedFailed;

 protected:
  void OnRewardedAdFailedEvent(const std::string& id, const AdArgs& args) override {
    rewardedFailed.push_back(args);
    MediationAdManager::OnRewardedAdFailedEvent(id, args);
  }
};

// Counts how often each of the two actions handed to a show call has run. The actions capture
// `this`, so the object must outlive every show that could still call them.
struct Fallbacks {
  int notInited = 0;
  int debug = 0;
  AdAction NotInited() {
    return [this] { ++notInited; };
  }
  AdAction Debug() {
    return [this] { ++debug; };
  }
};

TEST_F(AdsTest, StartsTheSdkOnItsFirstFrameAndSetsUpEveryAdTypeOnceItIsInitialised) {
  // The half second leaves a window in which the manager has started but the SDK is not ready; the
  // first ShowInterstitial below falls into it.
  ads.init_delay = 0.5;
  MediationAdManager& m = AddManager();
  EXPECT_TRUE(Calls("Initialize").empty()) << "not at creation";
  Frames(1);
  EXPECT_EQ(log.Count(LogLevel::Info, "Start IAdManager"), 1);
  EXPECT_TRUE(m.GetNode().Persistent());
  ASSERT_EQ(Calls("SetSdkKey").size(), 1u);
  EXPECT_EQ(Calls("SetSdkKey")[0]["key"], "kkkk\u2026") << "the key is never traced whole";
  EXPECT_TRUE(Calls("LoadInterstitial").empty());

  Fallbacks fb;
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  EXPECT_EQ(fb.notInited, 1) << "before the SDK is ready nothing is loaded";
  // The two flags tell whether an interstitial id is set and whether an ad is ready: True, False
  // here, True, True once it has loaded, and False, False in the next test, which has no id.
  EXPECT_TRUE(log.Contains("ShowInterstitial: True, False"));
  EXPECT_FALSE(m.IsShowingVideoAd());

  ASSERT_TRUE(RunUntil([&] { return !Events("SdkInitialized").empty(); }));
  EXPECT_EQ(Calls("LoadInterstitial", "inter").size(), 1u);
  EXPECT_EQ(Calls("LoadRewardedAd", "rew").size(), 1u);
  EXPECT_EQ(Calls("CreateBanner", "ban").size(), 1u);
  EXPECT_EQ(log.Count(LogLevel::Info, "InitializeBannerAds"), 1);
  EXPECT_EQ(Network().FindUnit("ban")->background, (Color{0, 0, 0, 1}));
  EXPECT_FALSE(Network().FindUnit("ban")->visible) << "created, not shown";

  ASSERT_TRUE(RunUntil([&] { return m.IsInterstitialReady(); }));
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  // Still 1 from the early call, so the second show did not fall back.
  EXPECT_EQ(fb.notInited, 1);
  EXPECT_EQ(fb.debug, 0) << "actionForDebug is not used by interstitials";
  EXPECT_TRUE(m.IsShowingVideoAd());
  EXPECT_TRUE(log.Contains("ShowInterstitial: True, True"));
  EXPECT_TRUE(Network().CoversGame());
}

TEST_F(AdsTest, WithNoInterstitialIdShowInterstitialFallsBackAtOnceAndStillAsksForReadiness) {
  ads.android.interstitial = "";
  MediationAdManager& m = AddManager();
  Frames(5);
  EXPECT_TRUE(Calls("LoadInterstitial").empty());
  Fallbacks fb;
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  EXPECT_EQ(fb.notInited, 1);
  EXPECT_TRUE(log.Contains("ShowInterstitial: False, False"));
  EXPECT_EQ(Calls("IsInterstitialReady").size(), 1u) << "asked once, for the log line";
  EXPECT_FALSE(m.IsShowingVideoAd());
}

TEST_F(AdsTest, HideModeSetsUpNothingGrantsRewardsWithoutAnAdAndNamesEveryIdHideMode) {
  MediationAdManager& m = AddManager(/*hideMode=*/true);
  Frames(60);
  // The SDK does initialise in hide mode. The empty call lists below therefore mean that the setup
  // was skipped, not that it was still to come.
  ASSERT_EQ(Events("SdkInitialized").size(), 1u);
  EXPECT_TRUE(Calls("LoadInterstitial").empty());
  EXPECT_TRUE(Calls("LoadRewardedAd").empty());
  EXPECT_TRUE(Calls("CreateBanner").empty());
  EXPECT_EQ(m.InterstitialAdUnitId(), "hide mode");
  EXPECT_EQ(m.BannerAdUnitId(), "hide mode");
  EXPECT_EQ(m.RewardedAdUnitIds(), std::vector<std::string>{"hide mode"});
  EXPECT_TRUE(m.HasInterstitial()) << "the Has tests read the unit set, hide mode or not";

  Fallbacks fb;
  // Counted before the call, so an equal count afterwards shows that ShowReward made no readiness
  // request.
  const std::size_t readiness = Calls("IsRewardedAdReady").size();
  m.ShowReward(fb.NotInited(), fb.Debug(), 0);
  EXPECT_EQ(fb.debug, 1);
  EXPECT_EQ(fb.notInited, 0);
  EXPECT_EQ(Calls("IsRewardedAdReady").size(), readiness) << "never asks the SDK";
  // The list above has a single entry, so slot 7 does not exist; in hide mode the answer does not
  // depend on the slot.
  EXPECT_TRUE(m.IsRewardedAdReady(7));
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  EXPECT_EQ(fb.notInited, 1) << "nothing is ever loaded for \"hide mode\"";
  EXPECT_FALSE(m.IsShowingVideoAd());
}

TEST_F(AdsTest, TheDebuggerFlagOpensTheDebuggerInsteadOfAnyAd) {
  MediationAdManager& m = AddManager(false, /*debugger=*/true);
  Frames(5);
  EXPECT_EQ(Calls("ShowMediationDebugger").size(), 1u);
  EXPECT_TRUE(Calls("LoadInterstitial").empty());
  EXPECT_TRUE(Calls("LoadRewardedAd").empty());
  Node* debugger = engine.scene.Find("AdNetwork/Debugger");
  ASSERT_NE(debugger, nullptr);
  EXPECT_TRUE(debugger->ActiveSelf());
  EXPECT_EQ(engine.scene.Find("AdNetwork/Debugger/Units/Row0")->GetComponent<Text>()->GetText(),
            "banner  ban  not loaded");
  Fallbacks fb;
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  m.ShowReward(fb.NotInited(), fb.Debug(), 0);
  // One from each show. Here the rewarded request takes NotInited too, whereas in hide mode it
  // runs the debug action.
  EXPECT_EQ(fb.notInited, 2);
  Click("AdNetwork/Debugger/Close");
  EXPECT_FALSE(debugger->ActiveSelf());
}

TEST_F(AdsTest, EachInterstitialLoadFailureSchedulesOneReloadThreeSecondsOfGameTimeLater) {
  ads.units["inter"].fill_rate = 0;
  ads.units["inter"].load_error_code = 777;
  AddManager();
  // Four requests enclose three failures. The limit is 20 s at 60 frames a second, ample for three
  // waits of 3 s and the load times between them.
  ASSERT_TRUE(RunUntil([&] { return Calls("LoadInterstitial").size() >= 4; }, 60 * 20));
  const auto loads = Calls("LoadInterstitial");
  const auto failures = Events("InterstitialLoadFailed");
  ASSERT_GE(failures.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(failures[i]["error"], 777);
    // Request 0 comes from the setup, so failure i is paired with request i + 1, the one it
    // caused. A delay can end only on a frame step, hence the tolerance of one frame, plus 1e-6
    // for rounding.
    EXPECT_NEAR(loads[i + 1]["t"].get<double>() - failures[i]["t"].get<double>(), 3.0, 1.0 / 60 + 1e-6)
        << "reload " << i + 1;
  }
  EXPECT_EQ(loads.size(), 4u) << "exactly one request per failure";
}

TEST_F(AdsTest, FailedToDisplayAndDismissedClearTheShowingFlagAndReloadAtOnce) {
  MediationAdManager& m = AddManager();
  ASSERT_TRUE(RunUntil([&] { return m.IsInterstitialReady(); }));
  Fallbacks fb;
  // Closed: the close button enables after its seconds; the hidden event reloads.
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  ASSERT_TRUE(m.IsShowingVideoAd());
  // Two frames are too few for the close button to enable, so the click below meets a disabled
  // button and must leave the ad open.
  Frames(2);
  EXPECT_FALSE(CloseEnabled("Interstitial"));
  Click("AdNetwork/Interstitial/Close");
  EXPECT_TRUE(log.Contains("not interactable")) << "a click before it enables does nothing";
  ASSERT_TRUE(RunUntil([&] { return CloseEnabled("Interstitial"); }));
  Click("AdNetwork/Interstitial/Close");
  EXPECT_TRUE(m.IsShowingVideoAd()) << "the event arrives on a later frame";
  Frames(1);
  EXPECT_FALSE(m.IsShowingVideoAd());
  ASSERT_EQ(Events("InterstitialHidden").size(), 1u);
  // Equal frame numbers show that the reload is requested in the very frame of the hidden event,
  // without the 3 s wait that follows a failed load.
  EXPECT_EQ(Calls("LoadInterstitial").back()["frame"], Events("InterstitialHidden")[0]["frame"]);

  // Failed to display: every show fails.
  ads.units["inter"].display_failure_rate = 1;
  ads.units["inter"].display_error_code = -9;
  Configure();
  ASSERT_TRUE(RunUntil([&] { return m.IsInterstitialReady(); }));
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  // An accepted show sets the flag even though it is about to fail and nothing covers the game;
  // the failure event one frame later clears it.
  EXPECT_TRUE(m.IsShowingVideoAd());
  EXPECT_FALSE(Network().CoversGame());
  Frames(1);
  EXPECT_FALSE(m.IsShowingVideoAd());
  ASSERT_EQ(Events("InterstitialDisplayFailed").size(), 1u);
  EXPECT_EQ(Events("InterstitialDisplayFailed")[0]["error"], -9);
  EXPECT_EQ(Calls("LoadInterstitial").back()["frame"], Events("InterstitialDisplayFailed")[0]["frame"]);
}

TEST_F(AdsTest, ARewardedAdCountsDownGrantsAndReloadsOnALaterFrameAfterItCloses) {
  MediationAdManager& m = AddManager();
  std::vector<AdArgs> granted;
  // Registered for slot 0. Each grant is kept, so the size at the end also proves that closing the
  // ad does not grant a second time.
  m.AddOnRewardedAdReceivedRewardEventListener([&](const std::string&, const AdArgs& a) { granted.push_back(a); }, 0);
  ASSERT_TRUE(RunUntil([&] { return m.IsRewardedAdReady(0); }));
  Fallbacks fb;
  m.ShowReward(fb.NotInited(), fb.Debug(), 0);
  ASSERT_TRUE(m.IsShowingVideoAd());
  Frames(1);
  // The same text object is read again after the grant, when the countdown has given way to the
  // result.
  Text* countdown = engine.scene.Find("AdNetwork/Rewarded/Countdown")->GetComponent<Text>();
  EXPECT_EQ(countdown->GetText(), "Reward in 3 s");
  EXPECT_FALSE(CloseEnabled("Rewarded"));
  ASSERT_TRUE(RunUntil([&] { return !granted.empty(); }));
  EXPECT_EQ(std::get<AdReward>(granted[0]), (AdReward{"coins", 25}));
  // An interstitial keeps the flag until its hidden event, but a rewarded ad drops it at the
  // grant, while its close button is still waiting to be clicked.
  EXPECT_FALSE(m.IsShowingVideoAd()) << "the grant ends the showing state";
  EXPECT_EQ(countdown->GetText(), "Reward granted: 25 coins");
  EXPECT_TRUE(CloseEnabled("Rewarded"));

  // Taken just before the close, so the comparisons below see only the requests that follow it.
  const std::size_t loads = Calls("LoadRewardedAd", "rew").size();
  Click("AdNetwork/Rewarded/Close");
  // The first frame delivers the hidden event without a reload and the second makes the request.
  // An interstitial does both in one frame, so the two kinds must not be assumed to share their
  // timing.
  Frames(1);
  ASSERT_EQ(Events("RewardedAdHidden").size(), 1u);
  EXPECT_EQ(Calls("LoadRewardedAd", "rew").size(), loads) << "not inside the handler";
  Frames(1);
  ASSERT_EQ(Calls("LoadRewardedAd", "rew").size(), loads + 1);
  EXPECT_GT(Calls("LoadRewardedAd", "rew").back()["frame"], Events("RewardedAdHidden")[0]["frame"]);
  EXPECT_EQ(granted.size(), 1u);
}

TEST_F(AdsTest, RewardedSlotListenersMatchTheFirstPositionOfTheIdAndLearnTheirSlot) {
  // Comes before AddManager, which creates a component of this type and sets it up.
  RecordingAdManager::Register();
  // Slot 0 and slot 1 share an id; "other" is served but stands in no slot.
  ads.android.rewards = {"rew", "rew"};
  ads.units["rew"].fill_rate = 0;
  ads.units["rew"].load_error_code = 204;
  // This id fails as well, but with 318 where "rew" fails with 204, so the recorded codes tell the
  // two apart.
  ads.units["other"] = {AdKind::Rewarded, 0, 0.5, 0, 318, 0};
  RecordingAdManager& m = AddManager<RecordingAdManager>();
  std::vector<std::pair<std::string, AdArgs>> slot0, slot1;
  m.AddOnRewardedAdFailedEventListener([&](const std::string& id, const AdArgs& a) { slot0.emplace_back(id, a); }, 0);
  m.AddOnRewardedAdFailedEventListener([&](const std::string& id, const AdArgs& a) { slot1.emplace_back(id, a); }, 1);
  Frames(2);
  // Requested from the network directly, because the manager loads only the ids in its slots.
  Network().LoadRewardedAd("other");
  ASSERT_TRUE(RunUntil([&] { return Events("RewardedAdLoadFailed", "other").size() >= 1; }));
  Frames(1);

  ASSERT_FALSE(slot0.empty());
  EXPECT_EQ(slot0[0].first, "rew");
  // Both receivers get an int with different meanings: a slot listener gets its slot, 0 here,
  // while the contract's handler below gets the error code 204.
  EXPECT_EQ(std::get<int>(slot0[0].second), 0) << "the slot index, not the error code";
  EXPECT_TRUE(slot1.empty()) << "the later position of a duplicated id never matches";
  for (const auto& [id, a] : slot0) EXPECT_EQ(id, "rew") << "an id in no slot reaches no slot listener";
  ASSERT_FALSE(m.rewardedFailed.empty());
  EXPECT_EQ(std::get<int>(m.rewardedFailed[0]), 204) << "the contract's handler gets the error code";
  // std::get<int> throws when the variant holds another type, so each failure examined up to the
  // match must also carry an int.
  EXPECT_TRUE(std::any_of(m.rewardedFailed.begin(), m.rewardedFailed.end(),
                          [](const AdArgs& a) { return std::get<int>(a) == 318; }));
  // The unknown id's failure still schedules its reload, 3 s later.
  ASSERT_TRUE(RunUntil([&] { return Calls("LoadRewardedAd", "other").size() >= 2; }, 60 * 4));
  EXPECT_NEAR(Calls("LoadRewardedAd", "other")[1]["t"].get<double>() -
                  Events("RewardedAdLoadFailed", "other")[0]["t"].get<double>(),
              3.0, 1.0 / 60 + 1e-6);
}

TEST_F(AdsTest, EveryListenerRegistrationIsOneMoreSubscription) {
  MediationAdManager& m = AddManager();
  int dismissed = 0, bannerFailed = 0;
  const AdListener count = [&](const std::string&, const AdArgs&) { ++dismissed; };
  m.AddOnInterstitialDismissedEventListener(count);
  // The same listener is added again on purpose: registrations are not merged, so one dismissal
  // calls it twice and the count becomes 2.
  m.AddOnInterstitialDismissedEventListener(count);
  m.AddOnBannerAdFailedToLoadEventListener([&](const std::string&, const AdArgs&) { ++bannerFailed; });
  // Turned off before the first frame, so the banner load is certain to fail. Only with such a
  // failure on record does a count of 0 say something about the listener.
  ads.units["ban"].fill_rate = 0;
  Configure();
  ASSERT_TRUE(RunUntil([&] { return m.IsInterstitialReady(); }));
  Fallbacks fb;
  m.ShowInterstitial(fb.NotInited(), fb.Debug());
  ASSERT_TRUE(RunUntil([&] { return CloseEnabled("Interstitial"); }));
  Click("AdNetwork/Interstitial/Close");
  Frames(1);
  EXPECT_EQ(dismissed, 2);
  ASSERT_FALSE(Events("BannerLoadFailed").empty());
  EXPECT_EQ(bannerFailed, 0) << "banner failure listeners are accepted and never called";
}

TEST_F(AdsTest, ShowBannerShowsNowAndAgainAtEveryBannerLoad) {
  ads.banner_refresh = 1;
  MediationAdManager& m = AddManager();
  // Called before any frame has run, so the SDK has not started; the request is made at once and
  // also remembered for later loads.
  m.ShowBanner();
  EXPECT_EQ(log.Count(LogLevel::Info, "ShowBanner"), 1);
  EXPECT_EQ(Calls("ShowBanner", "ban").size(), 1u) << "at once, even before the SDK is ready";
  ASSERT_TRUE(RunUntil([&] { return Events("BannerLoaded").size() >= 2; }));
  Frames(1);
  // One call from ShowBanner itself and one for each of the two loads: 1 + 2 = 3.
  EXPECT_EQ(Calls("ShowBanner", "ban").size(), 3u);
  EXPECT_TRUE(engine.scene.Find("AdNetwork/Banner")->ActiveSelf());
  EXPECT_TRUE(engine.scene.Find("AdNetwork/Banner/Strip/Creative")->ActiveSelf());
}

TEST_F(AdsTest, ASecondManagerInTheSceneDestroysItsOwnNodeWithTheLogLine) {
  MediationAdManager& first = AddManager(false, false, "AdManager");
  Node& second = engine.scene.CreateNode("AdManager2");
  second.AddComponent<MediationAdManager>();
  // No frame has run yet: the second manager gives way inside AddComponent, so the reference which
  // that call returns must not be used.
  EXPECT_FALSE(second.IsAlive());
  EXPECT_TRUE(first.IsAlive());
  EXPECT_EQ(IAdManager::Instance(), &first);
  // The message ends with the name of the node that keeps its manager, not of the one being
  // destroyed.
  EXPECT_EQ(log.Count(LogLevel::Info,
                      "IAdManager は既に他のSceneNodeにアタッチされているため、コンポーネントを破棄しました. "
                      "アタッチされているSceneNodeは AdManager です."),
            1);
  Frames(2);
  EXPECT_EQ(Calls("Initialize").size(), 1u) << "only the one that stayed starts the SDK";
}

TEST_F(AdsTest, InstanceWarnsWhenTheSceneHoldsNoManager) {
  // Instance does not create a manager on demand. It returns null, so callers must check the
  // result, and this single call logs a single warning.
  EXPECT_EQ(IAdManager::Instance(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning, "IAdManageris nothing"), 1);
}

TEST_F(AdsTest, AKeyOfTheWrongShapeStopsTheSdkWithAnErrorAndNoInitialisedEvent) {
  // The first key is one character short of 86. The second has the right length but ends in a
  // hyphen, which is outside the accepted letters, digits and underscores, so length and character
  // set are tested apart.
  for (const std::string& key : {std::string(85, 'k'), std::string(85, 'k') + "-", std::string()}) {
    SCOPED_TRACE(key.size());
    // Each key gets an engine of its own, so no SDK state carries over. The log is shared between
    // them and is cleared for each round.
    Engine e;
    e.trace.Capture();
    DeploymentConfig config;
    config.ads = ads;
    config.ads.sdk_key = key;
    e.SetConfig(config);
    log.Clear();
    e.scene.CreateNode("AdManager").AddComponent<MediationAdManager>();
    e.RunFrames(30);
    EXPECT_EQ(log.Count(LogLevel::Error, "it must be 86 ASCII letters, digits and underscores"), 1);
    // From here to the end of the round `ads` is this counter and hides the fixture's
    // configuration of that name, which was copied into `config` above.
    std::size_t ads = 0;
    for (const TraceRecord& r : e.trace.RecordsOfType("sdk")) ads += r.Str("sdk") == "ads";
    EXPECT_EQ(ads, 3u) << "subscribe, key, initialise; no event";
    EXPECT_FALSE(e.Get<AdNetwork>().IsInitialized());
    // Searching for an empty string succeeds at position 0 of every line, so the check makes sense
    // only for a real key. The bound of 4 also spares keys no longer than the prefix that the
    // trace shows.
    if (key.size() > 4) {
      for (const LogLine& line : log.Lines()) EXPECT_EQ(line.message.find(key), std::string::npos) << "never whole";
    }
  }
}

TEST_F(AdsTest, TheAdapterFindsTheManagerOnItsNodeAndLogsIt) {
  MediationAdManager& m = AddManager();
  Node& node = engine.scene.CreateNode("AdAdapter");
  InterfaceAdapter& adapter = node.AddComponent<InterfaceAdapter>();
  // The field holds a plain Component reference; after the first frame AdManager() must return the
  // manager behind it.
  test::SetField(adapter, "_adManager", Ref<Component>(&m));
  Node& second = engine.scene.CreateNode("AdAdapter2");
  second.AddComponent<InterfaceAdapter>();
  // The second adapter is already gone before a frame runs, so only the first one reaches its
  // first-frame step and logs.
  EXPECT_FALSE(second.IsAlive()) << "a second adapter goes silently";
  Frames(1);
  EXPECT_EQ(InterfaceAdapter::Singleton.Get(), &adapter);
  EXPECT_EQ(adapter.AdManager(), &m);
  EXPECT_TRUE(node.Persistent());
  // The line gives the manager's node name first and its component type in brackets.
  EXPECT_EQ(log.Count(LogLevel::Info, "ad: AdManager (MediationAdManager)"), 1);
}

}  // namespace
}  // namespace sky

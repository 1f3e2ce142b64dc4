// The ad flow: waits that end with their ad, the pacing timer, the analytics reports, and the
// waits of ads that fail to display.
#include <gtest/gtest.h>

#include "ads/AdsTestSupport.h"
#include "ads/EventSender.h"
#include "ads/InterstitialTimer.h"
#include "ads/RewardIntegrator.h"
#include "platform/prefs/PrefsService.h"
#include "services/RemoteConfigDataStore.h"

namespace sky {
namespace {

// Fixture that builds the whole ad flow in one scene. A test that changes `ads` before Build needs
// nothing more; one that changes it afterwards calls Configure.
class AdFlowTest : public test::AdsTest {
 protected:
  /// The manager, its adapter, the integrator, the timer, the sender and the remote store; one
  /// frame run, so every first-frame step has happened.
  void Build(bool hideMode = false) {
    manager = &AddManager(hideMode);
    InterfaceAdapter& adapter = engine.scene.CreateNode("AdAdapter").AddComponent<InterfaceAdapter>();
    // Set by field name before the first frame runs, so the adapter has its manager when its
    // first-frame step comes.
    test::SetField(adapter, "_adManager", Ref<Component>(manager));
    store = &engine.scene.CreateNode("RemoteConfig").AddComponent<RemoteConfigDataStore>();
    timer = &engine.scene.CreateNode("InterstitialTimer").AddComponent<InterstitialTimer>();
    engine.scene.CreateNode("EventSender").AddComponent<EventSender>();
    flow = &engine.scene.CreateNode("AdFlow").AddComponent<RewardIntegrator>();
    Frames(1);
  }
  // Reads the stored count directly. A key that was never written gives 0, so 0 means that no view
  // was reported.
  int Views(const char* key) { return engine.Get<PrefsService>().Store().GetInt(key, 0); }
  void CloseWhenEnabled(const std::string& layer) {
    // A failed ASSERT leaves only this helper: the click is skipped, but the calling test goes on.
    ASSERT_TRUE(RunUntil([&] { return CloseEnabled(layer); }));
    Click("AdNetwork/" + layer + "/Close");
  }

  MediationAdManager* manager = nullptr;
  RemoteConfigDataStore* store = nullptr;
  InterstitialTimer* timer = nullptr;
  RewardIntegrator* flow = nullptr;
};

TEST_F(AdFlowTest, AtStartTheBannerShowsAndNoInterstitialMeansTheCallbackRunsAtOnce) {
  Build();
  EXPECT_EQ(log.Count(LogLevel::Info, "ShowBanner"), 1);
  EXPECT_TRUE(flow->GetNode().Persistent());
  int ended = 0;
  // After a single frame no interstitial has loaded yet, so this call takes the fallback path.
  flow->ShowInterstitial([&] { ++ended; });
  EXPECT_EQ(ended, 1) << "inside the call";
  Frames(30);
  EXPECT_EQ(ended, 1) << "exactly once";
  ASSERT_TRUE(RunUntil([&] { return Network().FindUnit("ban")->visible; }));
}

TEST_F(AdFlowTest, TheCallbackRunsOnTheFirstRoutineStepAfterTheDismissalAndEachCloseReportsOnce) {
  Build();
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady(); }));
  // endedAtEvent starts at -1, so a later 0 proves both that the listener ran and that the
  // callback had not run by then.
  int ended = 0, endedAtEvent = -1;
  manager->AddOnInterstitialDismissedEventListener([&](const std::string&, const AdArgs&) { endedAtEvent = ended; });
  flow->ShowInterstitial([&] { ++ended; });
  EXPECT_EQ(ended, 0);
  CloseWhenEnabled("Interstitial");
  EXPECT_EQ(ended, 0) << "the hidden event comes on the next frame";
  // This one frame delivers the hidden event first and then steps the waiting routine, which is
  // why the listener sees 0 and the test sees 1.
  Frames(1);
  EXPECT_EQ(endedAtEvent, 0) << "not inside the dismissal event";
  EXPECT_EQ(ended, 1) << "the routine's step of that same frame";
  EXPECT_EQ(Views("INST_COUNT"), 1);

  // A closed interstitial reports even when no wait runs for it.
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady(); }));
  // Shown through the manager, past the integrator, so no callback is waiting: the view count
  // rises to 2 while `ended` stays at 1.
  manager->ShowInterstitial([] {}, [] {});
  CloseWhenEnabled("Interstitial");
  Frames(2);
  EXPECT_EQ(Views("INST_COUNT"), 2);
  EXPECT_EQ(ended, 1);
}

TEST_F(AdFlowTest, ANewRequestStopsThePendingWait) {
  Build();
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady() && manager->IsRewardedAdReady(0); }));
  int first = 0, second = 0, reward = 0;
  flow->ShowInterstitial([&] { ++first; });
  // The second request stops the first wait before it finds that it cannot show an ad itself. The
  // first callback is therefore lost, not postponed.
  flow->ShowInterstitial([&] { ++second; });
  EXPECT_EQ(second, 1) << "the ad is showing, so the second falls back at once";
  CloseWhenEnabled("Interstitial");
  Frames(3);
  EXPECT_EQ(first, 0) << "the first wait was stopped";
  EXPECT_EQ(second, 1) << "the first ad's close does not run the fallen-back callback again";

  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady(); }));
  flow->ShowInterstitial([&] { ++first; });
  flow->ShowReward([&] { ++reward; });  // the interstitial covers: nothing shows, nothing runs
  CloseWhenEnabled("Interstitial");
  Frames(3);
  // `first` is never reset, so 0 here covers both rounds of the test.
  EXPECT_EQ(first, 0) << "a rewarded request ends the interstitial's wait too";
  EXPECT_EQ(reward, 0);
}

TEST_F(AdFlowTest, ARewardOfSlotZeroRunsTheCallbackOnceAndReportsIt) {
  ads.android.rewards = {"rew", "rew1"};
  ads.units["rew1"] = {AdKind::Rewarded, 1, 0.5, 0, 204, 0};
  Build();
  ASSERT_TRUE(RunUntil([&] { return manager->IsRewardedAdReady(1); }));
  int granted = 0;
  flow->ShowReward([&] { ++granted; });
  ASSERT_TRUE(Network().CoversGame());
  CloseWhenEnabled("Rewarded");
  Frames(2);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(Views("RWD_COUNT"), 1);

  // A grant of slot 1 leaves the slot-0 wait alone.
  ads.units["rew"].fill_rate = 0;
  // From here slot 0 gets no fill, so the ad that opens and closes below is the one of slot 1.
  // Both the grant and the view count stay at 1.
  Configure();
  flow->ShowReward([&] { ++granted; });
  manager->ShowReward([] {}, [] {}, 1);
  CloseWhenEnabled("Rewarded");
  Frames(2);
  EXPECT_EQ(granted, 1);
  EXPECT_EQ(Views("RWD_COUNT"), 1);
}

TEST_F(AdFlowTest, AnAdThatFailsToDisplayEndsItsWait) {
  // A rate of 1 makes every show fail while loading still succeeds, so both ads become ready and
  // are accepted for showing before they fail.
  ads.units["inter"].display_failure_rate = 1;
  ads.units["rew"].display_failure_rate = 1;
  Build();
  ASSERT_TRUE(RunUntil([&] { return manager->IsInterstitialReady() && manager->IsRewardedAdReady(0); }));
  int ended = 0, granted = 0;
  flow->ShowInterstitial([&] { ++ended; });
  EXPECT_EQ(ended, 0) << "it was started";
  Frames(1);
  EXPECT_EQ(ended, 1) << "on a later frame step, as if it had closed";
  Frames(10);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(Views("INST_COUNT"), 0) << "no view is counted";

  flow->ShowReward([&] { ++granted; });
  Frames(10);
  // The two waits end differently: a failed interstitial still runs its callback, while a failed
  // rewarded ad grants nothing and drops it.
  EXPECT_EQ(granted, 0);
  EXPECT_FALSE(manager->IsShowingVideoAd());
  EXPECT_EQ(Views("RWD_COUNT"), 0);
}

TEST_F(AdFlowTest, HideModeGrantsAtOnceAndNeverPacesAnInterstitial) {
  Build(/*hideMode=*/true);
  int granted = 0;
  flow->ShowReward([&] { ++granted; });
  EXPECT_EQ(granted, 1);
  // The most permissive setting: in the pacing test below a span of 0 gives true without a single
  // frame.
  store->InterstitalSpan.Value = 0;
  Frames(60);
  EXPECT_FALSE(timer->CanShow());
}

TEST_F(AdFlowTest, CanShowOnceTheSpanHasPassedInGameTime) {
  Build();
  timer->StartTimer();
  struct Case {
    int span;
    int frames;
    bool can;
  };
  // 60 frames of 1/60 s: one second of game time.
  const Case cases[] = {{1, 59, false}, {1, 60, true}, {2, 60, false}, {0, 0, true}, {-5, 0, true}};
  // Each case restarts the timer. 59 frames are 59/60 s and miss a span of 1, while 60 frames
  // reach it, so the limit is inclusive. The span is changed after StartTimer, so CanShow must use
  // the current value: in the third case a span kept from the start would be 1 and give true.
  for (const Case& c : cases) {
    timer->StartTimer();
    store->InterstitalSpan.Value = c.span;
    Frames(c.frames);
    EXPECT_EQ(timer->CanShow(), c.can) << "span " << c.span << " after " << c.frames << " frames";
  }
  // A time scale of 0 stops game time, and the answer with it.
  timer->StartTimer();
  store->InterstitalSpan.Value = 1;
  engine.time.SetTimeScale(0);
  // These 120 frames add no game time, so the 60 frames after the scale is restored make up the
  // whole second.
  Frames(120);
  EXPECT_FALSE(timer->CanShow());
  engine.time.SetTimeScale(1);
  Frames(60);
  EXPECT_TRUE(timer->CanShow());
}

}  // namespace
}  // namespace sky

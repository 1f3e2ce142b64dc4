// The local ad network: events on later frames, seeded outcomes, overlays that keep input from
// the game beneath and a banner that the game's UI stays clear of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/adnetwork/AdOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace sky {
namespace {

// Runs the local ad network inside an engine without a window and checks what the game would
// notice: recorded events, frame by frame, and the canvas rectangles left to it. Network supplies
// one interstitial unit, "i", and one banner unit, "b", and turns interstitial callbacks into
// strings in one list, so a test can compare both content and order. Tests call the network,
// advance frames by hand, then read that list or ask UiSystem for rectangles. GameCanvas stands
// for the game beneath, counting the clicks that reach it.
struct Network {
  // The defaults take chance out: every load fills, no display fails and nothing waits, so a test
  // passes only the rate it is about.
  explicit Network(double fillRate = 1, double displayFailureRate = 0, double latency = 0) {
    DeploymentConfig config;
    config.ads.sdk_key = std::string(86, 'a');
    config.ads.init_delay = 0;
    config.ads.interstitial_close_after = 1;
    // The order here differs from the constructor's: latency comes before the display failure
    // rate. Network(0.5, 0, 0) therefore means half of the loads fill, with no display failures
    // and no latency.
    config.ads.units["i"] = {AdKind::Interstitial, fillRate, latency, displayFailureRate, 204, -4205};
    config.ads.units["b"] = {AdKind::Banner, 1, 0, 0, 204, 0};
    engine.SetConfig(config);
    engine.Get<Consent>().Give();
    // The handlers capture this, so a Network has to stay at one address while its engine runs
    // frames.
    net.OnInterstitialLoaded.Subscribe([this](const std::string& id) { events.push_back("loaded " + id); });
    net.OnInterstitialLoadFailed.Subscribe(
        [this](const std::string& id, int code) { events.push_back("failed " + id + " " + std::to_string(code)); });
    net.OnInterstitialDisplayFailed.Subscribe([this](const std::string& id, int code) {
      events.push_back("display failed " + id + " " + std::to_string(code));
    });
    net.OnInterstitialHidden.Subscribe([this](const std::string& id) { events.push_back("hidden " + id); });
  }
  // Kept apart from the constructor so that a test can first set a seed, a screen size or another
  // configuration, or load before initialisation. One frame is enough because init_delay is 0.
  void Start() {
    net.SetSdkKey(std::string(86, 'a'));
    net.Initialize();
    engine.RunFrames(1);
  }
  Engine engine;
  // Initialised after engine, which it needs, and before the constructor body, so the network
  // already exists when SetConfig runs. Keep engine declared first.
  AdNetwork& net = engine.Get<AdNetwork>();
  std::vector<std::string> events;
};

TEST(AdNetwork, EventsArriveAtTheStartOfALaterFrameNeverInsideTheCall) {
  Network n;
  bool initialised = false;
  n.net.SubscribeInitialized([&](const SdkConfiguration&) { initialised = true; });
  n.net.SetSdkKey(std::string(86, 'a'));
  n.net.Initialize();
  EXPECT_FALSE(initialised) << "a delay of 0 still waits for the next frame";
  n.engine.RunFrames(1);
  EXPECT_TRUE(initialised);

  n.net.LoadInterstitial("i");
  EXPECT_TRUE(n.events.empty());
  EXPECT_FALSE(n.net.IsInterstitialReady("i"));
  n.engine.RunFrames(1);
  EXPECT_EQ(n.events, std::vector<std::string>{"loaded i"});
  EXPECT_TRUE(n.net.IsInterstitialReady("i"));

  // No unit has this name; the failure is still queued for the next frame like other outcomes, not
  // reported from the call.
  n.net.LoadInterstitial("nope");
  n.net.ShowInterstitial("i");
  n.net.ShowInterstitial("i");  // one at a time: already showing
  // Still only "loaded i": both failures, the unknown unit's and the second show's, are waiting
  // for the next frame, where they arrive in the order of the calls.
  EXPECT_EQ(n.events.size(), 1u);
  n.engine.RunFrames(1);
  EXPECT_EQ(n.events, (std::vector<std::string>{"loaded i", "failed nope -5601", "display failed i -24"}));
  EXPECT_FALSE(n.net.IsInterstitialReady("i")) << "a shown ad is used up";
}

TEST(AdNetwork, OutcomesRepeatForASeedAndDifferBetweenSeeds) {
  auto run = [](std::uint32_t seed) {
    // A fill rate of one half makes each load depend on the seed; at 1 or 0 all seeds would give
    // the same list.
    Network n(0.5, 0, 0);
    n.net.SetSeed(seed);
    n.Start();
    for (int i = 0; i < 24; ++i) {
      n.net.LoadInterstitial("i");
      n.engine.RunFrames(1);
      if (n.net.IsInterstitialReady("i")) {
        // Showing and closing uses the ad up, so the next pass has to load again and draw a new
        // outcome. The extra frame delivers the hidden event before that load.
        n.net.ShowInterstitial("i");
        n.net.CloseFullScreenAd();
        n.engine.RunFrames(1);
      }
    }
    return n.events;
  };
  // Each run builds its own engine and network, so the seed is the only thing that differs between
  // the lists.
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

TEST(AdNetwork, BeforeInitialisationLoadsFailAndAWrongKeyNeverInitialises) {
  Network n;
  n.net.LoadInterstitial("i");
  n.engine.RunFrames(1);
  EXPECT_EQ(n.events, std::vector<std::string>{"failed i -1"});
  n.net.SetSdkKey("short");
  n.net.Initialize();
  // With a delay of 0 a good key initialises after one frame, so five leave no doubt that this one
  // was refused.
  n.engine.RunFrames(5);
  EXPECT_FALSE(n.net.IsInitialized());
}

// The game's canvas with a full-screen button, as a level's steering surface would be.
struct GameCanvas {
  explicit GameCanvas(Engine& engine) {
    Node& root = engine.scene.CreateNode("Canvas");
    root.AddComponent<Canvas>();
    Node& area = engine.scene.CreateNode("Area", &root);
    RectTransform& rt = area.AddComponent<RectTransform>();
    // Anchors at opposite corners with a zero size delta make the area fill its parent, so its
    // lower edge shows directly how much a banner has reserved.
    rt.SetAnchors({0, 0}, {1, 1});
    rt.SetSizeDelta({0, 0});
    area.AddComponent<Image>();
    area.AddComponent<Button>().AddListener([this] { ++clicks; });
    node = &area;
  }
  int clicks = 0;
  Node* node = nullptr;
};

TEST(AdNetwork, AFullScreenAdKeepsPointerAndScriptedClicksFromTheGameBeneath) {
  Network n;
  GameCanvas game(n.engine);
  n.Start();
  n.net.LoadInterstitial("i");
  n.engine.RunFrames(1);
  n.net.ShowInterstitial("i");
  auto tap = [&](Vec2 at) {
    // Press and release are queued together and handled within the single frame run below, which
    // makes one whole click.
    n.engine.input.pointers.push_back({PointerPhase::Down, at, 0});
    n.engine.input.pointers.push_back({PointerPhase::Up, at, 0});
    n.engine.RunFrames(1);
  };
  tap({540, 960});
  // A scripted click names its node by path instead of a point, so it needs blocking separately
  // from the pointer.
  n.engine.input.clicks.push_back("Canvas/Area");
  n.engine.RunFrames(1);
  EXPECT_EQ(game.clicks, 0);
  EXPECT_TRUE(n.net.CoversGame());

  // The close button enables after its second; then the game hears taps again.
  n.engine.input.clicks.push_back("AdNetwork/Interstitial/Close");
  n.engine.RunFrames(1);
  EXPECT_TRUE(n.net.CoversGame()) << "not yet interactable";
  n.engine.RunFrames(60);
  EXPECT_EQ(n.net.Overlay().EnabledClosePath(), "AdNetwork/Interstitial/Close");
  n.engine.input.clicks.push_back("AdNetwork/Interstitial/Close");
  n.engine.RunFrames(2);
  EXPECT_FALSE(n.net.CoversGame());
  EXPECT_EQ(n.events.back(), "hidden i");
  tap({540, 960});
  // The same tap that was swallowed earlier now counts, which shows the point does lie on the
  // button. A count of 1 also shows that the blocked clicks were dropped, not held back for later.
  EXPECT_EQ(game.clicks, 1);
}

TEST(AdNetwork, AShownBannerReservesTheBottomStripThatTheGamesCanvasesKeepClearOf) {
  Network n;
  GameCanvas game(n.engine);
  n.Start();
  n.net.CreateBanner("b", BannerPosition::BottomCenter);
  UiSystem& ui = n.engine.Get<UiSystem>();
  UiRect rect;
  ASSERT_TRUE(ui.RectOf(*game.node, rect));
  EXPECT_EQ(rect.min.y, 0) << "created, not shown";
  n.net.SetBannerBackgroundColor("b", Color{0.2f, 0.3f, 0.4f, 1});
  n.net.ShowBanner("b");
  // The frame lets the banner's load arrive; until then the strip would not show.
  n.engine.RunFrames(1);
  ASSERT_TRUE(ui.RectOf(*game.node, rect));
  EXPECT_FLOAT_EQ(rect.min.y, 150);
  Node* strip = n.engine.scene.Find("AdNetwork/Banner/Strip");
  ASSERT_TRUE(ui.RectOf(*strip, rect));
  EXPECT_EQ(rect.min.y, 0);
  EXPECT_FLOAT_EQ(rect.max.y, 150);
  EXPECT_EQ(strip->GetComponent<Image>()->GetColor(), (Color{0.2f, 0.3f, 0.4f, 1}));
  // A tap on the banner is the banner's; above it the game's.
  n.engine.input.pointers.push_back({PointerPhase::Down, {540, 40}, 0});
  // Both halves of the tap are at y 40, inside the strip that spans 0 to 150.
  n.engine.input.pointers.push_back({PointerPhase::Up, {540, 40}, 0});
  n.engine.RunFrames(1);
  EXPECT_EQ(game.clicks, 0);
  n.net.HideBanner("b");
  // Read without running a frame: hiding gives the strip back at once.
  ASSERT_TRUE(ui.RectOf(*game.node, rect));
  EXPECT_EQ(rect.min.y, 0);
}

// The creative keeps its size where it fits and is scaled down whole where it does not (a thin
// window), never cut at the strip's sides.
TEST(AdNetwork, TheBannersCreativeFitsAcrossEveryScreen) {
  struct Case {
    Vec2 screen;
    bool fullSize;
  };
  const Case cases[] = {{{1080, 1920}, true}, {{1080, 2340}, true}, {{2340, 1080}, true}, {{360, 900}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.x) + "x" + std::to_string(c.screen.y));
    Network n;
    n.engine.screenSize = c.screen;
    n.Start();
    n.net.CreateBanner("b", BannerPosition::BottomCenter);
    n.net.ShowBanner("b");
    n.engine.RunFrames(2);
    UiSystem& ui = n.engine.Get<UiSystem>();
    UiRect strip, creative;
    ASSERT_TRUE(ui.RectOf(*n.engine.scene.Find("AdNetwork/Banner/Strip"), strip));
    ASSERT_TRUE(ui.RectOf(*n.engine.scene.Find("AdNetwork/Banner/Strip/Creative"), creative));
    EXPECT_GT(creative.min.x, strip.min.x);
    EXPECT_LT(creative.max.x, strip.max.x);
    EXPECT_EQ(creative.Size().x == 960, c.fullSize) << creative.Size().x;
    // The ratio is about 7.38, so a creative scaled to 480 wide must be 65 high; one cut at the
    // sides would keep its height and miss the tolerance.
    EXPECT_NEAR(creative.Size().x / creative.Size().y, 960.0f / 130, 0.01f) << "scaled whole";
    for (const char* text : {"Title", "Tagline"}) {
      UiRect r;
      ASSERT_TRUE(ui.RectOf(*n.engine.scene.Find(std::string("AdNetwork/Banner/Strip/Creative/") + text), r));
      EXPECT_GE(r.min.x, creative.min.x) << text;
      EXPECT_LE(r.max.x, creative.max.x) << text;
    }
  }
}

// The strip waits for a creative: a banner whose load is under way or failed leaves the whole
// screen to the game, and a loaded one keeps its strip.
TEST(AdNetwork, TheBannerStripShowsOnlyOnceItsCreativeHasLoaded) {
  struct Case {
    const char* what;
    double fillRate, latency;
    bool shownAtOnce, shownLater;
  };
  const Case cases[] = {
      {"loads at once", 1, 0, true, true},
      {"loads after a second", 1, 1, false, true},
      {"never fills", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Network n;
    DeploymentConfig config = n.engine.Config();
    // Replaces the fixture's banner unit, which always fills at once, before Start and before the
    // banner is created.
    config.ads.units["b"] = {AdKind::Banner, c.fillRate, c.latency, 0, 204, 0};
    n.engine.SetConfig(config);
    GameCanvas game(n.engine);
    n.Start();
    n.net.CreateBanner("b", BannerPosition::BottomCenter);
    n.net.ShowBanner("b");
    UiSystem& ui = n.engine.Get<UiSystem>();
    const auto shown = [&] {
      const Node* strip = n.engine.scene.Find("AdNetwork/Banner/Strip");
      UiRect rect;
      EXPECT_TRUE(ui.RectOf(*game.node, rect));
      // The strip may be absent or merely inactive, and both count as not shown. In either case
      // the game's lower edge must be at 0, so no space is reserved for an invisible banner.
      EXPECT_EQ(strip && strip->ActiveInHierarchy(), rect.min.y > 0) << "the reserved strip is the one shown";
      return strip && strip->ActiveInHierarchy();
    };
    n.engine.RunFrames(2);
    EXPECT_EQ(shown(), c.shownAtOnce);
    // Long enough for the one-second latency to pass, so the second case changes from hidden to
    // shown, while the first stays shown and the third stays hidden.
    n.engine.RunFrames(120);
    EXPECT_EQ(shown(), c.shownLater);
  }
}

// The house ad advertises this game: its PLAY FREE opens the store page the deployment
// configuration gives, through the checked opener, and says so when there is none.
TEST(AdNetwork, PlayFreeOnTheHouseAdOpensTheGamesStorePageFromTheConfiguration) {
  for (const std::string store : {"https://example.org/store/skychain", ""}) {
    SCOPED_TRACE(store);
    Network n;
    DeploymentConfig config = n.engine.Config();
    config.links.store = store;
    n.engine.SetConfig(config);
    n.engine.trace.Capture();
    n.Start();
    n.net.LoadInterstitial("i");
    n.engine.RunFrames(1);
    n.net.ShowInterstitial("i");
    n.engine.RunFrames(1);
    n.engine.input.clicks.push_back("AdNetwork/Interstitial/Card/Play");
    n.engine.RunFrames(2);
    const auto opened = n.engine.trace.RecordsOfType("open_url");
    if (store.empty()) {
      EXPECT_TRUE(opened.empty());
    } else {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].Str("url"), store);
    }
    // Checked in both cases, since pressing Play must not close the ad whether or not a page was
    // opened.
    EXPECT_TRUE(n.net.CoversGame()) << "the ad stays up until closed";
  }
}

}  // namespace
}  // namespace sky

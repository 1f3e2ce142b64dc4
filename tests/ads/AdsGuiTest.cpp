// The ads on screen over the game scene: an interstitial with its close button, a rewarded ad
// counting down, the banner under a level in play, and the mediation debugger.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/IAdManager.h"
#include "level/ClearPanel.h"
#include "level/StageInitializer.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/adnetwork/AdOverlay.h"
#include "platform/ui/Button.h"
#include "support/GameScene.h"
#include "support/OffscreenGl.h"

namespace sky {
namespace {

// Runs the real game scene in an offscreen window with ads that load without delay, then judges
// the picture by counting pixels of known colours in fixed rectangles. A test changes the game,
// runs at least one frame so the change is drawn, and fills `pixels` before it calls Near.
class AdsGuiTest : public testing::Test {
 protected:
  // The rectangles in the tests are laid out for this size, so changing it means measuring them
  // again.
  static constexpr int kW = 540, kH = 960;

  void SetUp() override {
    std::string error;
    window = test::OpenOffscreenWindow(error, kW, kH);
    ASSERT_TRUE(window) << error;
    // The renderer needs a current GL context, so this comes before Renderer::Create.
    window->MakeCurrent();
    engine.screenSize = {kW, kH};
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    DeploymentConfig config;
    std::vector<DataError> errors;
    ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
    // Every ad fills at once and never fails, so each picture is of the ad asked for.
    config.ads.init_delay = 0;
    for (auto& [id, unit] : config.ads.units) {
      unit.fill_rate = 1;
      unit.load_latency = 0;
      unit.display_failure_rate = 0;
    }
    // Short enough to pass well within the 600 frames of Until, yet long enough for a picture to
    // be taken before the close button is enabled.
    config.ads.interstitial_close_after = 1;
    config.ads.rewarded_duration = 5;
    engine.SetConfig(config);
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
    InstallSceneLoader(engine);
    ASSERT_TRUE(test::LoadConsentedGameScene(engine));
    engine.RunFrames(3);
    manager = IAdManager::Instance();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The renderer goes first, while the window that holds its context still exists.
    renderer.reset();
    window.reset();
  }

  // Leaves the picture in `pixels` for the checks that follow, replacing the previous one; a test
  // that compares two pictures must copy the first.
  void Capture(const std::string& name) {
    pixels = renderer->ReadPixels();
    const std::string path = test::ScreenshotPath(name);
    std::string error;
    EXPECT_TRUE(WritePng(path, kW, kH, pixels, error)) << error;
    RecordProperty("screenshot", path);
  }
  // Pixels in [x0, x1) x [y0, y1) (y from the bottom) near `rgb` (sum of differences under 40).
  int Near(int x0, int y0, int x1, int y1, test::Rgb rgb) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const test::Rgb p = test::PixelAt(pixels, kW, x, y);
        // The comparison yields 0 or 1, which is added to the count. Against kCard, a pixel of
        // (60, 110, 210) differs by 9 + 3 + 6 = 18 and counts.
        n += std::abs(p.r - rgb.r) + std::abs(p.g - rgb.g) + std::abs(p.b - rgb.b) < 40;
      }
    return n;
  }
  // Gives up after 600 frames, ten seconds of game time. The condition is evaluated once more for
  // the result, so it must have no side effects.
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) engine.Frame(1.0f / 60.0f);
    return done();
  }

  std::unique_ptr<Window> window;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  IAdManager* manager = nullptr;
  std::vector<unsigned char> pixels;
};

constexpr test::Rgb kCard{51, 107, 204};
constexpr test::Rgb kWhite{255, 255, 255};
constexpr test::Rgb kOrange{255, 148, 41};

TEST_F(AdsGuiTest, AnInterstitialFillsTheScreenWithTheTitleCardAndAClosingButton) {
  ASSERT_TRUE(Until([&] { return manager->IsInterstitialReady(); }));
  manager->ShowInterstitial([] {}, [] {});
  engine.Frame(1.0f / 60.0f);
  Capture("ad_interstitial.png");
  // The rectangle is 420 by 560, or 235200 pixels, so the card's plain colour has to cover over
  // two fifths of it; the rest is left for text and artwork.
  EXPECT_GT(Near(60, 200, kW - 60, kH - 200, kCard), 100000) << "the title card fills the middle";
  EXPECT_GT(Near(60, kH - 330, kW - 60, kH - 220, kWhite), 1500) << "SKY CHAIN in white at its top";
  EXPECT_GT(Near(130, 150, kW - 130, 230, kOrange), 8000) << "the play button";
  const std::vector<unsigned char> counting = pixels;
  // Also stops if the ad ends by itself, so the wait cannot hang on a button that is gone; the
  // picture checks below then decide.
  ASSERT_TRUE(Until(
      [&] { return !manager->IsShowingVideoAd() || engine.Get<AdNetwork>().Overlay().EnabledClosePath() != ""; }));
  engine.Frame(1.0f / 60.0f);
  Capture("ad_interstitial_closable.png");
  EXPECT_GT(test::ChangedPixels(pixels, counting, kW, kW - 90, kH - 90, kW - 20, kH - 20, 30), 100)
      << "the close button turns from a count to an enabled cross";
  // The top 100 rows are left out because the close button changes there.
  EXPECT_LT(test::ChangedPixels(pixels, counting, kW, 0, 0, kW, kH - 100, 30), 500) << "the rest stays";
}

TEST_F(AdsGuiTest, ARewardedAdCountsDown) {
  ASSERT_TRUE(Until([&] { return manager->IsRewardedAdReady(0); }));
  manager->ShowReward([] {}, [] {}, 0);
  engine.RunFrames(2);
  Capture("ad_rewarded_countdown.png");
  EXPECT_GT(Near(60, 200, kW - 60, kH - 200, kCard), 100000);
  const std::vector<unsigned char> five = pixels;
  // Sixty frames move the countdown on while the ad, with a duration of 5, is still up.
  engine.RunFrames(60);
  pixels = renderer->ReadPixels();
  EXPECT_GT(test::ChangedPixels(pixels, five, kW, 120, kH - 70, kW - 120, kH - 20, 60), 30)
      << "the countdown's digit changes";
  EXPECT_LT(test::ChangedPixels(pixels, five, kW, 0, 0, kW, kH - 100, 30), 500);
}

TEST_F(AdsGuiTest, TheBannerSitsUnderALevelInPlayAndTheGamesUiAboveIt) {
  pixels = renderer->ReadPixels();
  const std::vector<unsigned char> without = pixels;
  // A tap leaves the title; unsteered, the chain runs down the middle of the first level.
  engine.input.pointers.push_back({PointerPhase::Down, {kW / 2, kH / 2}, 0});
  engine.Frame(1 / 60.f);
  engine.input.pointers.push_back({PointerPhase::Up, {kW / 2, kH / 2}, 0});
  engine.RunFrames(200);
  StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetState(), StageInitializer::State::Running);
  Capture("ad_banner_in_play.png");
  EXPECT_GT(Near(0, 0, kW, 75, kCard), 18000) << "the creative on the strip";
  // Only the leftmost 10 columns are looked at, 750 pixels in all, so four fifths of them must be
  // black.
  EXPECT_GT(Near(0, 0, 10, 75, {0, 0, 0}), 600) << "the black background at the strip's ends";
  EXPECT_LT(Near(0, 80, kW, kH, kCard), 2000) << "nothing of the banner above its strip";
}

TEST_F(AdsGuiTest, TheClearPanelOffersTheRewardedBonus) {
  // The ad is ready before the panel opens, so the check of the bonus button does not hang on load
  // timing.
  ASSERT_TRUE(Until([&] { return manager->IsRewardedAdReady(0); }));
  StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  ASSERT_NE(driver, nullptr);
  driver->_clearPanel->SetCount(45);
  driver->_clearPanel->Show();
  ASSERT_TRUE(driver->_clearPanel->BonusButton()->IsActiveAndEnabled());
  engine.Frame(1.0f / 60.0f);
  Capture("clear_panel_bonus.png");
  // The offer sits between the reward and the next button, in the creative's orange.
  EXPECT_GT(Near(kW / 2 - 90, 495, kW / 2 + 90, 520, kOrange), 2500);
}

TEST_F(AdsGuiTest, TheMediationDebuggerListsEveryAdUnit) {
  engine.Get<AdNetwork>().ShowMediationDebugger();
  engine.RunFrames(2);
  Capture("ad_debugger.png");
  EXPECT_GT(Near(0, 300, kW, kH - 300, {20, 23, 31}), 150000) << "a dark panel over the game";
  int bright = 0;
  for (int y = kH - 300; y < kH - 160; ++y)
    for (int x = 0; x < kW; ++x) {
      const test::Rgb p = test::PixelAt(pixels, kW, x, y);
      // Any light colour counts, so the check does not depend on the exact shade of the text.
      bright += p.r > 150 && p.g > 150 && p.b > 150;
    }
  EXPECT_GT(bright, 1000) << "a row per ad unit";
  EXPECT_GT(Near(130, 40, kW - 130, 120, kOrange), 8000) << "the close button";
}

}  // namespace
}  // namespace sky

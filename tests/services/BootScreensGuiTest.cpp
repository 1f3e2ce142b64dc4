// The loading bar, the consent screen and the offline screen as drawn from the shipped data.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/SceneLoader.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"
#include "support/GameScene.h"
#include "support/OffscreenGl.h"

namespace sky {
namespace {

using test::Rgb;

class BootScreensGuiTest : public test::ScreenshotTest {
 protected:
  void SetUp() override {
    test::ScreenshotTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the engine is used.
    if (HasFatalFailure()) return;
    InstallSceneLoader(engine);
  }
  // The pixel at a point of a node's rect, given as fractions of the rect (0..1 each way).
  Rgb PixelOf(const std::string& path, float fx, float fy) {
    Node* node = engine.scene.Find(path);
    UiRect rect;
    EXPECT_TRUE(node && engine.Get<UiSystem>().RectOf(*node, rect)) << path;
    // A missing node has already failed the test above. Black is returned because none of the
    // colour checks below accepts it.
    if (!node) return {0, 0, 0};
    const Canvas* canvas = node->GetComponentInParent<Canvas>();
    const float s = canvas->ScaleFactor(engine.screenSize);
    const int x = static_cast<int>((rect.min.x + (rect.max.x - rect.min.x) * fx) * s);
    const int y = static_cast<int>((rect.min.y + (rect.max.y - rect.min.y) * fy) * s);
    return test::PixelAt(pixels, width, x, y);
  }
};

bool Yellow(const Rgb& c) { return c.r > 200 && c.g > 150 && c.b < 120; }
// Compares channels with each other instead of with fixed levels, so white, whose channels are
// equal, does not pass as green.
bool Green(const Rgb& c) { return c.g > c.r + 60 && c.g > c.b + 60; }
bool White(const Rgb& c) { return c.r > 235 && c.g > 235 && c.b > 235; }

TEST_F(BootScreensGuiTest, TheLoadingBarFillsFromTheLeft) {
  ASSERT_TRUE(engine.scene.LoadNow("LoadingScene"));
  engine.RunFrames(90);  // a quarter full
  Shoot("loading.png");
  // With a quarter of the bar filled, the point at 0.1 lies inside the fill and the point at 0.6
  // well beyond it.
  EXPECT_TRUE(Yellow(PixelOf("Canvas/Bar", 0.1f, 0.5f)));
  EXPECT_FALSE(Yellow(PixelOf("Canvas/Bar", 0.6f, 0.5f)));
}

TEST_F(BootScreensGuiTest, TheConsentScreenCoversTheGameOnAFirstLaunch) {
  // Loads the scene with no consent stored, so the consent window comes up. The offline test below
  // uses the consented loader to keep that window out of its picture.
  ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
  engine.RunFrames(2);
  Shoot("consent.png");
  EXPECT_TRUE(Green(PixelOf("Consent/Window/OKButton", 0.15f, 0.5f)));
  EXPECT_TRUE(White(PixelOf("Consent/Window", 0.05f, 0.5f)));
}

TEST_F(BootScreensGuiTest, TheOfflineScreenShowsOverAFrozenGame) {
  ASSERT_TRUE(test::LoadConsentedGameScene(engine));
  engine.RunFrames(2);
  engine.input.device.push_back({DeviceEventType::Offline});
  // A single frame is enough: the screen must be up in the same frame that handles the report.
  engine.RunFrames(1);
  Shoot("offline.png");
  EXPECT_TRUE(White(PixelOf("NetworkConnectionManager/CanvasNotConnected/Blocker/Window", 0.05f, 0.5f)));
  // Outside the window the game shows darkened.
  const Rgb outside = PixelOf("NetworkConnectionManager/CanvasNotConnected/Blocker", 0.5f, 0.05f);
  // The three channels together stay under 270, an average below 90 each.
  EXPECT_LT(outside.r + outside.g + outside.b, 3 * 90);
}

}  // namespace
}  // namespace sky

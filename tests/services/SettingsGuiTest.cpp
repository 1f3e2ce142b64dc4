#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Spawn.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"
#include "services/HapticActiveManager.h"
#include "services/TotalCoinObserver.h"
#include "support/OffscreenGl.h"

namespace sky {
namespace {

using test::Rgb;

// Draws the shipped settings UI offscreen and reads the switches back from the screenshot.
class SettingsGuiTest : public test::ScreenshotTest {
 protected:
  void SetUp() override {
    test::ScreenshotTest::SetUp();
    if (HasFatalFailure()) return;
    engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>().Credit(12345);
    engine.scene.CreateNode("Haptics").AddComponent<HapticActiveManager>();
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    settings = Spawn(engine, TemplateRef{"ui/settings"}, &canvas);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(Spawn(engine, TemplateRef{"ui/coin_label"}, &canvas), nullptr);
    engine.RunFrames(1);
  }

  void Click(const std::string& path) { EXPECT_TRUE(settings->Find(path)->GetComponent<Button>()->Click()) << path; }

  // The pixel at a point of a node's rect, given as fractions of the rect (0..1 each way).
  Rgb PixelOf(const std::string& path, float fx, float fy) {
    UiRect rect;
    EXPECT_TRUE(engine.Get<UiSystem>().RectOf(*settings->Find(path), rect)) << path;
    Canvas* canvas = settings->Parent()->GetComponent<Canvas>();
    const float s = canvas->ScaleFactor(engine.screenSize);
    const int x = static_cast<int>((rect.min.x + (rect.max.x - rect.min.x) * fx) * s);
    const int y = static_cast<int>((rect.min.y + (rect.max.y - rect.min.y) * fy) * s);
    return test::PixelAt(pixels, width, x, y);
  }

  Node* settings = nullptr;
};

bool Green(const Rgb& c) { return c.g > c.r + 80 && c.g > c.b + 80; }
bool LightGrey(const Rgb& c) { return c.r > 190 && c.g > 190 && c.b > 190 && std::abs(c.r - c.g) < 12; }

TEST_F(SettingsGuiTest, ThePanelShowsTheSwitchStatesAndTheRewardMarker) {
  Click("OpenButton");
  engine.RunFrames(1);
  Click("Panel/Window/Vibration/Switch");
  engine.RunFrames(30);  // past the switch animation
  Shoot("settings_panel.png");

  // Left quarter of a switch is background; the knob sits on the right when on, left when off.
  EXPECT_TRUE(Green(PixelOf("Panel/Window/Sound/Switch", 0.15f, 0.5f)));
  EXPECT_TRUE(LightGrey(PixelOf("Panel/Window/Vibration/Switch", 0.85f, 0.5f)));
  const Rgb knobOff = PixelOf("Panel/Window/Vibration/Switch/Knob", 0.5f, 0.5f);
  EXPECT_GT(knobOff.r, 240);
  const Rgb marker = PixelOf("Panel/Window/FollowLink/Reward", 0.1f, 0.5f);
  EXPECT_GT(marker.r, 200);
  EXPECT_GT(marker.g, 150);
  EXPECT_LT(marker.b, 100);
}

}  // namespace
}  // namespace sky

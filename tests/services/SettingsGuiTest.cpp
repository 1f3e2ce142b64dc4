#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Window.h"
#include "platform/data/Spawn.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"
#include "services/HapticActiveManager.h"
#include "services/TotalCoinObserver.h"

namespace sky {
namespace {

struct Rgb {
  int r, g, b;
};

// Draws the shipped settings UI offscreen and reads the switches back from the screenshot.
class SettingsGuiTest : public testing::Test {
 protected:
  void SetUp() override {
    WindowOptions options;
    options.width = 540;
    options.height = 960;
    options.offscreen = true;
    options.resizable = false;
    options.samples = 0;
    std::string error;
    window = Window::Open(options, error);
    ASSERT_TRUE(window) << error;
    engine.headless = false;
    engine.screenSize = window->DrawableSize();
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
    renderer->SetAutoRender(false);

    engine.scene.CreateNode("Wallet").AddComponent<TotalCoinObserver>().Credit(12345);
    engine.scene.CreateNode("Haptics").AddComponent<HapticActiveManager>();
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    settings = Spawn(engine, TemplateRef{"ui/settings"}, &canvas);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(Spawn(engine, TemplateRef{"ui/coin_label"}, &canvas), nullptr);
    engine.RunFrames(1);
  }
  void TearDown() override { renderer.reset(); }

  void Click(const std::string& path) { EXPECT_TRUE(settings->Find(path)->GetComponent<Button>()->Click()) << path; }

  // The pixel at a point of a node's rect, given as fractions of the rect (0..1 each way).
  Rgb PixelOf(const std::string& path, float fx, float fy) {
    UiRect rect;
    EXPECT_TRUE(engine.Get<UiSystem>().RectOf(*settings->Find(path), rect)) << path;
    Canvas* canvas = settings->Parent()->GetComponent<Canvas>();
    const float s = canvas->ScaleFactor(engine.screenSize);
    const int x = static_cast<int>((rect.min.x + (rect.max.x - rect.min.x) * fx) * s);
    const int y = static_cast<int>((rect.min.y + (rect.max.y - rect.min.y) * fy) * s);
    const std::size_t at = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }

  void Shoot(const std::string& name) {
    const std::string dir = std::string(SKY_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    renderer->RequestScreenshot(path);
    engine.Frame(1.0f / 60.0f);
    ASSERT_EQ(renderer->LastScreenshotError(), "");
    std::string error;
    int height = 0;
    ASSERT_TRUE(ReadPng(path, width, height, pixels, error)) << error;
    RecordProperty("screenshot", path);
  }

  std::unique_ptr<Window> window;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  Node* settings = nullptr;
  int width = 0;
  std::vector<unsigned char> pixels;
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

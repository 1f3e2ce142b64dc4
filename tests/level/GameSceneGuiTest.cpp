// The game scene on screen: the title, then a running level, drawn offscreen and looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/AutoPlayer.h"
#include "level/StageInitializer.h"
#include "platform/app/Window.h"
#include "platform/data/SceneLoader.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

constexpr int kW = 540, kH = 960;

class GameSceneGuiTest : public testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.offscreen = true;
    o.samples = 0;
    o.width = kW;
    o.height = kH;
    std::string error;
    window = Window::Open(o, error);
    ASSERT_TRUE(window) << error;
    window->MakeCurrent();
    engine.screenSize = {kW, kH};
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
    InstallSceneLoader(engine);
    ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
  }
  // Pixels in the box [x0, x1) x [y0, y1) (y from the bottom) that `pred` accepts.
  template <class Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        n += pred(pixels[i], pixels[i + 1], pixels[i + 2]) ? 1 : 0;
      }
    return n;
  }
  void Capture(const std::string& name) {
    pixels = renderer->ReadPixels();
    const std::string dir = std::string(SKY_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_TRUE(WritePng(dir + "/" + name, kW, kH, pixels, error)) << error;
  }

  std::unique_ptr<Window> window;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  StageInitializer* driver = nullptr;
  std::vector<unsigned char> pixels;
};

// The figures' legs: dark navy, darker than anything in the sky or on the track.
bool Legs(int r, int g, int b) { return r < 70 && g < 80 && b > 60 && b < 130; }

TEST_F(GameSceneGuiTest, TitleThenARunningChain) {
  engine.RunFrames(2);
  Capture("game_title.png");
  const std::vector<unsigned char> withTitle = pixels;
  EXPECT_GT(Count(0, 0, kW, kH, Legs), 50) << "the first human hangs from the pole";
  // "Level 1" sits in the top quarter: hiding the title changes those pixels and no others much.
  Node* title = engine.scene.Find("Canvas/Title");
  ASSERT_NE(title, nullptr);
  title->SetActive(false);
  engine.Frame(0);
  pixels = renderer->ReadPixels();
  auto changed = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        n += std::abs(pixels[i] - withTitle[i]) + std::abs(pixels[i + 1] - withTitle[i + 1]) +
                     std::abs(pixels[i + 2] - withTitle[i + 2]) > 90;
      }
    return n;
  };
  EXPECT_GT(changed(120, kH - 220, kW - 120, kH - 90), 300) << "the label's glyphs";
  EXPECT_LT(changed(0, kH / 3, kW, 2 * kH / 3), 300) << "the world is the same frame";
  title->SetActive(true);

  AutoPlayer bot(1);
  for (int i = 0; i < 200; ++i) {
    bot.BeforeFrame(engine);
    engine.Frame(1 / 60.f);
  }
  ASSERT_EQ(driver->GetState(), StageInitializer::State::Running);
  EXPECT_FALSE(title->ActiveSelf());
  Capture("game_running.png");
  EXPECT_GT(Count(0, 0, kW, kH, Legs), 150) << "a chain of recruits";
}

}  // namespace
}  // namespace sky

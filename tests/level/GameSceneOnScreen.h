#pragma once
// The fixture of the GUI tests that look at the game scene: the scene loaded from the shipped
// data into an engine that draws every frame into a 540x960 offscreen window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "support/GameScene.h"
#include "support/OffscreenGl.h"

namespace sky::test {

class GameSceneOnScreen : public testing::Test {
 protected:
  static constexpr int kW = 540, kH = 960;

  void SetUp() override {
    std::string error;
    window = OpenOffscreenWindow(error, kW, kH);
    ASSERT_TRUE(window) << error;
    window->MakeCurrent();
    engine.screenSize = {kW, kH};
    ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
    ASSERT_TRUE(test::LoadConsentedGameScene(engine));
    driver = engine.scene.FindObjectOfType<StageInitializer>();
    ASSERT_NE(driver, nullptr);
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
  }

  /// Reads the last drawn frame into `pixels` and keeps it as screenshot `name`.
  void Capture(const std::string& name) {
    pixels = renderer->ReadPixels();
    const std::string path = ScreenshotPath(name);
    std::string error;
    EXPECT_TRUE(WritePng(path, kW, kH, pixels, error)) << error;
    RecordProperty("screenshot", path);
  }

  std::unique_ptr<Window> window;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  StageInitializer* driver = nullptr;
  std::vector<unsigned char> pixels;
};

}  // namespace sky::test

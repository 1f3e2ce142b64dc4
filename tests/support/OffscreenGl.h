#pragma once
// What the GUI tests share: a hidden window to draw in, the folder their screenshots are kept in
// for people to look at, and reading pixels back (RGBA, rows from the bottom as GL gives them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/Window.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"

namespace sky::test {

struct Rgb {
  int r, g, b;
};

/// A `width` x `height` window on SDL's offscreen driver with its context current, without
/// multisampling so that pixels are exact; nullptr with `error` set if none opens.
inline std::unique_ptr<Window> OpenOffscreenWindow(std::string& error, int width = 540, int height = 960) {
  return Window::Open(WindowOptions::Offscreen(width, height), error);
}

/// The path of screenshot `name` in the build's screenshot folder, which this makes.
inline std::string ScreenshotPath(const std::string& name) {
  const std::string dir = std::string(SKY_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

/// Pixel (x, y) of an RGBA image `width` pixels wide.
inline Rgb PixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

/// Pixels in the box [x0, x1) x [y0, y1) whose red, green and blue differ between two images
/// `width` pixels wide by more than `threshold` in sum.
inline int ChangedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int x0,
                         int y0, int x1, int y1, int threshold) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = PixelAt(a, width, x, y), q = PixelAt(b, width, x, y);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > threshold;
    }
  return n;
}

/// A fixture for tests that look at what one engine draws: a window of its own, the shipped data,
/// and frames drawn only when Shoot asks for one.
class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window = OpenOffscreenWindow(error);
    ASSERT_TRUE(window) << error;
    engine.headless = false;
    engine.screenSize = window->DrawableSize();
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
    renderer->SetAutoRender(false);
  }
  void TearDown() override { renderer.reset(); }

  /// Runs one frame that is drawn into screenshot `name`, and reads the file back into `pixels`,
  /// `width` x `height`; the file's path becomes a property of the test.
  void Shoot(const std::string& name) {
    const std::string path = ScreenshotPath(name);
    renderer->RequestScreenshot(path);
    engine.Frame(1.0f / 60.0f);
    ASSERT_EQ(renderer->LastScreenshotError(), "");
    std::string error;
    ASSERT_TRUE(ReadPng(path, width, height, pixels, error)) << error;
    RecordProperty("screenshot", path);
  }

  std::unique_ptr<Window> window;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

}  // namespace sky::test

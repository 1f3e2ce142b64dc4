#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/app/Preview.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "support/TempDir.h"
#include "tools/StageEditor.h"
#include "tools/StagePreview.h"

namespace sky {
namespace {

// The editor's picture of a stage is the one `preview --stage N` writes, pixel for pixel, and a
// block's thumbnail is a picture of that block.
TEST(StageEditorGui, PreviewIsThePreviewCommandsPicture) {
  test::TempDir work;
  StageEditor editor(SKY_SOURCE_DATA_DIR, work.Path());
  std::string error;
  ASSERT_TRUE(editor.Open(error)) << error;
  constexpr int kSize = 64;
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(editor.Preview(7, kSize, pixels, error)) << error;

  {
    const Boot boot({.dataDir = SKY_SOURCE_DATA_DIR, .seed = 1});
    Engine engine;
    boot.Build(engine);
    StagePreviewPlan plan;
    ASSERT_TRUE(PrepareStagePreview(engine, 7, plan, error)) << error;
    ASSERT_TRUE(WritePreview(engine, kSize, work.File("stage.png"), error, StagePreviewPlan::kBands, [&](int band) {
      AimStagePreview(engine, plan, band);
    })) << error;
  }
  int width = 0, height = 0;
  std::vector<unsigned char> written;
  ASSERT_TRUE(ReadPng(work.File("stage.png"), width, height, written, error)) << error;
  ASSERT_EQ(width, kSize);
  // The PNG reads back bottom row first, the editor's pixels top row first; alpha is dropped.
  for (int y = 0; y < kSize; y += 7)
    for (int x = 0; x < kSize; x += 5)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(pixels[(static_cast<std::size_t>(y) * kSize + x) * 4 + c],
                  written[(static_cast<std::size_t>(kSize - 1 - y) * kSize + x) * 4 + c])
            << x << "," << y;

  std::vector<unsigned char> thumb;
  ASSERT_TRUE(editor.Thumbnail("blocks/rails_slope", kSize, thumb, error)) << error;
  EXPECT_NE(thumb, std::vector<unsigned char>(thumb.size(), thumb[0]));  // more than one colour
  EXPECT_FALSE(editor.Thumbnail("../scenes/GameScene", kSize, thumb, error));
  EXPECT_NE(error.find("is not a block template"), std::string::npos) << error;
}

}  // namespace
}  // namespace sky

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/host/Preview.h"
#include "platform/scene/Engine.h"
#include "support/TempDir.h"
#include "tools/StageEditor.h"
#include "tools/StagePreview.h"

namespace sky {
namespace {

// The editor's picture of a stage is the one `preview --stage N` draws, pixel for pixel, and a
// block's thumbnail is a picture of that block.
TEST(StageEditorGui, PreviewIsThePreviewCommandsPicture) {
  test::TempDir work;
  StageEditor editor(SKY_SOURCE_DATA_DIR, work.Path());
  std::string error;
  ASSERT_TRUE(editor.Open(error)) << error;
  constexpr int kSize = 64;
  std::vector<unsigned char> pixels;
  ASSERT_TRUE(editor.Preview(7, kSize, pixels, error)) << error;

  // Prepared and drawn as the preview command does before it writes the PNG.
  std::vector<unsigned char> command;
  {
    const Boot boot({.dataDir = SKY_SOURCE_DATA_DIR, .seed = 1});
    Engine engine;
    boot.Build(engine);
    StagePreviewPlan plan;
    ASSERT_TRUE(PrepareStagePreview(engine, 7, plan, error)) << error;
    ASSERT_TRUE(RenderPreview(engine, kSize, command, error, StagePreviewPlan::kBands, [&](int band) {
      AimStagePreview(engine, plan, band);
    })) << error;
  }
  // The command's rows run bottom first, the editor's top first.
  ASSERT_EQ(command.size(), pixels.size());
  const std::size_t row = kSize * 4;
  for (int y = 0; y < kSize; ++y)
    ASSERT_TRUE(std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                           pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                           command.begin() + static_cast<std::ptrdiff_t>((kSize - 1 - y) * row)))
        << "row " << y;

  // Every block of the palette draws, those a level may not start with too.
  std::vector<unsigned char> thumb;
  for (const std::string& name : editor.TemplateNames()) {
    ASSERT_TRUE(editor.Thumbnail(name, 16, thumb, error)) << name << ": " << error;
    EXPECT_NE(thumb, std::vector<unsigned char>(thumb.size(), thumb[0])) << name;  // more than one colour
  }
  EXPECT_FALSE(editor.Thumbnail("../scenes/GameScene", kSize, thumb, error));
  EXPECT_NE(error.find("is not a block template"), std::string::npos) << error;
}

}  // namespace
}  // namespace sky

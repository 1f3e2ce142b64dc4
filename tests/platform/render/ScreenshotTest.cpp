#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/Screenshot.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// What the encoder writes reads back as the same pixels, opaque, in the same row order, for
// sizes that leave no row or deflate block evenly filled; a path it cannot write is named.
TEST(Screenshot, PngKeepsEveryPixelAndNamesAPathItCannotWrite) {
  test::TempDir dir;
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {257, 5}, {1080, 64}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
    unsigned state = 12345;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      state = state * 1103515245u + 12345u;
      // Runs of smooth gradient with noise between them: what compresses and what does not.
      rgba[i] =
          (i / 4000) % 2 ? static_cast<unsigned char>(state >> 16) : static_cast<unsigned char>(i / 4 + i % 4 * 60);
    }
    std::string error;
    ASSERT_TRUE(WritePng(dir.File("x.png"), width, height, rgba, error)) << error;
    int w = 0, h = 0;
    std::vector<unsigned char> back;
    ASSERT_TRUE(ReadPng(dir.File("x.png"), w, h, back, error)) << error;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(back.size(), rgba.size());
    for (std::size_t i = 0; i < rgba.size(); ++i)
      ASSERT_EQ(static_cast<int>(back[i]), i % 4 == 3 ? 255 : static_cast<int>(rgba[i])) << "byte " << i;
  }
  std::string error;
  const std::string nowhere = dir.File("no/such/dir/x.png");
  EXPECT_FALSE(WritePng(nowhere, 2, 2, std::vector<unsigned char>(16, 7), error));
  EXPECT_NE(error.find(nowhere), std::string::npos) << error;
}

}  // namespace
}  // namespace sky

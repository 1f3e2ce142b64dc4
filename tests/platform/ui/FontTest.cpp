#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Font.h"

namespace sky {
namespace {

const Font& Default() {
  const Font* f = Font::Default();
  if (!f) throw std::runtime_error("DejaVuSans.ttf is missing");
  return *f;
}

TEST(Font, DecodesUtf8AndReplacesMalformedBytes) {
  struct Case {
    std::string text;
    std::u32string expected;
  };
  const Case cases[] = {
      {"x2", U"x2"},
      {"\xC3\x97 2", U"\u00D7 2"},          // the multiplication sign
      {"\xE2\x82\xAC", U"\u20AC"},          // three bytes
      {"\xF0\x9F\x98\x80", U"\U0001F600"},  // four bytes
      {"\xC3", U"\uFFFD"},                  // cut short at the end
      {"\xC3(", U"\uFFFD("},                // bad continuation: the next byte survives
      {"\xC0\xAF", U"\uFFFD"},              // overlong
      {"\xED\xA0\x80", U"\uFFFD"},          // a surrogate
      {"\xFF"
       "a",
       U"\uFFFD"
       "a"},
  };
  for (const Case& c : cases) {
    std::u32string got;
    for (std::size_t i = 0; i < c.text.size();) got.push_back(DecodeUtf8(c.text, i));
    EXPECT_TRUE(got == c.expected) << c.text;
  }
}

TEST(Font, BakedAheadIsTheFontBakedInPlaceWithItsMipmaps) {
  // First of the tests to ask for the default font, so the bake ahead runs on its worker (where no
  // earlier test in the program baked it). Ahead or not, the font is what loading the file gives.
  Font::BakeDefaultAhead();
  const Font& f = Default();
  Font::BakeDefaultAhead();  // too late: nothing to do
  EXPECT_EQ(Font::Default(), &f);
  std::string error;
  std::unique_ptr<Font> loaded;
  for (const std::string& path : Font::DefaultPaths())
    if (!loaded) loaded = Font::Load(path, error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_TRUE(f.AtlasPixels() == loaded->AtlasPixels());
  EXPECT_TRUE(f.AtlasMipmaps() == loaded->AtlasMipmaps());

  // Each level halves down to 1x1; the white block stays white as far down as it covers a texel.
  ASSERT_EQ(f.AtlasMipmaps().size(), 10u);
  for (std::size_t l = 0, size = Font::kAtlasSize / 2; l < f.AtlasMipmaps().size(); ++l, size /= 2)
    EXPECT_EQ(f.AtlasMipmaps()[l].size(), size * size) << "level " << l + 1;
  for (const std::size_t l : {0u, 1u}) {
    const std::size_t size = Font::kAtlasSize >> (l + 1);
    const Vec2 white = f.WhiteUv() * static_cast<float>(size);
    EXPECT_EQ(f.AtlasMipmaps()[l][static_cast<std::size_t>(white.y) * size + static_cast<std::size_t>(white.x)], 255)
        << "level " << l + 1;
  }
}

TEST(Font, AtlasHoldsLatin1WithTheMultiplicationSign) {
  const Font& f = Default();
  EXPECT_TRUE(f.HasGlyph(U'\u00D7'));
  EXPECT_TRUE(f.HasGlyph(U'A'));
  EXPECT_FALSE(f.HasGlyph(U' ')) << "a space advances but has no ink";
  EXPECT_FALSE(f.HasGlyph(U'\u4E2D'));
  // The white block used for solid quads is fully covered and lies clear of every glyph.
  const Vec2 white = f.WhiteUv() * static_cast<float>(Font::kAtlasSize);
  EXPECT_EQ(f.AtlasPixels()[static_cast<std::size_t>(white.y) * Font::kAtlasSize + static_cast<std::size_t>(white.x)],
            255);
  for (char32_t c = 32; c < 256; ++c) {
    if (const GlyphInfo* g = f.Glyph(c)) {
      EXPECT_LT(g->uvMax.y * Font::kAtlasSize, white.y - 2) << static_cast<int>(c);
    }
  }
}

TEST(Font, LayoutAlignsTheBlockAboutTheAnchor) {
  const Font& f = Default();
  const auto bounds = [&](std::string_view text, TextAlignment a) {
    std::vector<GlyphQuad> quads;
    f.Layout(text, a, quads);
    Vec2 lo(1e9f), hi(-1e9f);
    for (const GlyphQuad& q : quads) lo = glm::min(lo, q.min), hi = glm::max(hi, q.max);
    return std::pair{lo, hi};
  };
  std::vector<GlyphQuad> quads;
  f.Layout("\xC3\x97 2", TextAlignment::MiddleCenter, quads);
  EXPECT_EQ(quads.size(), 2u) << "the space draws nothing";

  const auto [cLo, cHi] = bounds("Level 12", TextAlignment::MiddleCenter);
  EXPECT_NEAR(cLo.x + cHi.x, 0, 0.1f) << "centred horizontally";
  EXPECT_NEAR(cLo.y + cHi.y, 0, 0.25f) << "and roughly vertically";
  const auto [lLo, lHi] = bounds("Level 12", TextAlignment::UpperLeft);
  EXPECT_GE(lLo.x, -0.01f);
  EXPECT_LE(lHi.y, 0.0f);
  const auto [rLo, rHi] = bounds("Level 12", TextAlignment::LowerRight);
  EXPECT_LE(rHi.x, 0.01f);
  EXPECT_GE(rLo.y, -0.01f);

  // Two lines: the block is one line height taller and centres each line.
  const Vec2 one = f.Measure("+120");
  const Vec2 two = f.Measure("+120\n+1");
  EXPECT_NEAR(two.y - one.y, f.LineHeight(), 1e-5f);
  EXPECT_EQ(two.x, one.x);
  quads.clear();
  f.Layout("+120\n+1", TextAlignment::UpperCenter, quads);
  ASSERT_EQ(quads.size(), 6u);
  EXPECT_LT(quads[4].max.y, quads[0].min.y) << "the second line sits below the first";
}

TEST(Font, MissingCharactersShowAsQuestionMarks) {
  const Font& f = Default();
  std::vector<GlyphQuad> a, b;
  f.Layout("\xE4\xB8\xAD\xFF", TextAlignment::LowerLeft, a);
  f.Layout("??", TextAlignment::LowerLeft, b);
  ASSERT_EQ(a.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(a[i].uvMin, b[i].uvMin);
    EXPECT_EQ(a[i].min, b[i].min);
  }
}

TEST(Font, LoadNamesTheBadFile) {
  std::string error;
  EXPECT_FALSE(Font::Load("/no/such/font.ttf", error));
  EXPECT_EQ(error, "cannot read font file /no/such/font.ttf");
  EXPECT_FALSE(Font::Load(SKY_FIXTURES_DIR "/../CMakeLists.txt", error));
  EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
}

}  // namespace
}  // namespace sky

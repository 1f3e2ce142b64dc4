/*
 * Bakes a TrueType font once into a single-channel atlas with mipmaps and a glyph table, then
 * measures and lays out UTF-8 text from that table alone. Metrics are stored for a font of size 1,
 * so callers scale the results. The default font is shared by the process: a bake may be started
 * ahead on another thread, and the first request for the font collects that result or bakes on the
 * spot.
 */
#include "platform/ui/Font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <system_error>

#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"

namespace sky {
namespace {

// Printable ASCII and Latin-1 (which holds the multiplication sign U+00D7).
constexpr int kFirstAscii = 32, kAsciiCount = 95;
constexpr int kFirstLatin1 = 160, kLatin1Count = 96;
// Glyphs are indexed directly by code point; the last Latin-1 one is 160 + 96 - 1 = 255.
constexpr int kGlyphTableSize = 256;
constexpr int kWhiteBlock = 4;  // texels, in the atlas's last rows, which glyphs never reach

}  // namespace

// Needs i < s.size(), and moves i forward by at least one byte, so loops over damaged text still
// end. For E2 82 AC the lead byte gives 2, then 0x82, then 0x20AC, and i moves by 3.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0)
    extra = 1, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    extra = 2, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    extra = 3, cp = c & 0x07;
  else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text gives up just its lead byte, as does one with a bad
  // continuation byte, so decoding resumes at the very next byte.
  if (i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Skipped before the range checks, so a complete but invalid sequence such as C0 80 yields one
  // U+FFFD, not two.
  i += extra + 1;
  if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0xFFFD;
  return cp;
}

// Returns null with `error` set on failure; on success `error` is left untouched.
std::unique_ptr<Font> Font::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read font file " + path;
    return nullptr;
  }
  const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // stb_truetype trusts its input, so only files that start like a font reach it (ours come
  // from the system's font package).
  stbtt_fontinfo info;
  const int offset = ttf.size() < 12 ? -1 : stbtt_GetFontOffsetForIndex(ttf.data(), 0);
  if (offset < 0 || stbtt_InitFont(&info, ttf.data(), offset) == 0) {
    error = "not a TrueType font: " + path;
    return nullptr;
  }

  std::unique_ptr<Font> font(new Font());
  font->_atlas.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  // Glyphs pack into all rows but the last few, which hold the white block.
  stbtt_pack_context pack;
  if (!stbtt_PackBegin(&pack, font->_atlas.data(), kAtlasSize, kAtlasSize - 2 * kWhiteBlock, kAtlasSize, 4, nullptr)) {
    error = "cannot start packing font " + path;
    return nullptr;
  }
  std::vector<stbtt_packedchar> ascii(kAsciiCount), latin1(kLatin1Count);
  stbtt_pack_range ranges[2] = {};
  ranges[0] = {kBakePixels, kFirstAscii, nullptr, kAsciiCount, ascii.data(), 0, 0};
  ranges[1] = {kBakePixels, kFirstLatin1, nullptr, kLatin1Count, latin1.data(), 0, 0};
  const int packed = stbtt_PackFontRanges(&pack, ttf.data(), 0, ranges, 2);
  stbtt_PackEnd(&pack);
  if (!packed) {
    error = "font " + path + " does not fit its glyph atlas";
    return nullptr;
  }
  for (int y = kAtlasSize - kWhiteBlock; y < kAtlasSize; ++y)
    for (int x = kAtlasSize - kWhiteBlock; x < kAtlasSize; ++x)
      font->_atlas[static_cast<std::size_t>(y) * kAtlasSize + x] = 255;
  // The middle of the white block, two texels from its edges, so filtering at full size blends
  // only white.
  font->_whiteUv = Vec2(kAtlasSize - kWhiteBlock / 2.0f) / static_cast<float>(kAtlasSize);

  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  // Descent is negative in font units, so this is the full height. With ascent 800, descent -200
  // and gap 100, the stored values are 0.8, -0.2 and 1.1.
  const float unitsPerSize = static_cast<float>(ascent - descent);
  font->_ascent = static_cast<float>(ascent) / unitsPerSize;
  font->_descent = static_cast<float>(descent) / unitsPerSize;
  font->_lineHeight = static_cast<float>(ascent - descent + gap) / unitsPerSize;

  font->_glyphs.resize(kGlyphTableSize);
  const auto store = [&](int codepoint, const stbtt_packedchar& pc) {
    GlyphInfo& g = font->_glyphs[codepoint];
    const float s = 1.0f / kBakePixels;
    // stb_truetype measures y downward from the baseline and the layout upward, so top and bottom
    // swap: offsets -12 to 3 become -3 to 12 before scaling.
    g.min = Vec2(pc.xoff * s, -pc.yoff2 * s);
    g.max = Vec2(pc.xoff2 * s, -pc.yoff * s);
    g.uvMin = Vec2(pc.x0, pc.y0) / static_cast<float>(kAtlasSize);
    g.uvMax = Vec2(pc.x1, pc.y1) / static_cast<float>(kAtlasSize);
    g.advance = pc.xadvance * s;
    // Asked separately because a code point the font lacks still gets a packed picture, that of
    // glyph 0.
    g.present = stbtt_FindGlyphIndex(&info, codepoint) != 0;
  };
  for (int i = 0; i < kAsciiCount; ++i) store(kFirstAscii + i, ascii[i]);
  for (int i = 0; i < kLatin1Count; ++i) store(kFirstLatin1 + i, latin1[i]);

  // The mipmaps are averaged here, once: a software driver's glGenerateMipmap takes longer than
  // everything else a renderer builds.
  for (int size = kAtlasSize; size > 1; size /= 2) {
    const std::vector<unsigned char>& level = font->_mipmaps.empty() ? font->_atlas : font->_mipmaps.back();
    const int half = size / 2;
    std::vector<unsigned char> next(static_cast<std::size_t>(half) * half);
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x) {
        const unsigned char* row = &level[static_cast<std::size_t>(2 * y) * size + 2 * x];
        // Adding 2 rounds to nearest: 255, 255, 0, 0 gives 512 / 4 = 128.
        next[static_cast<std::size_t>(y) * half + x] =
            static_cast<unsigned char>((row[0] + row[1] + row[size] + row[size + 1] + 2) / 4);
      }
    // Must come after the last read of `level`, which may refer into _mipmaps and would dangle if
    // the vector grew.
    font->_mipmaps.push_back(std::move(next));
  }
  return font;
}

std::vector<std::string> Font::DefaultPaths() {
  return {FindDataDir().dir + "/fonts/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

namespace {

struct BakedFont {
  std::unique_ptr<Font> font;
  std::string error;  // logged by whoever takes the font
};

// The first path that opens decides; if loading it fails, that error is returned and later paths
// are not tried.
BakedFont BakeDefault() {
  BakedFont out;
  for (const std::string& path : Font::DefaultPaths()) {
    if (!std::ifstream(path)) continue;
    out.font = Font::Load(path, out.error);
    return out;
  }
  out.error = "DejaVuSans.ttf not found (install fonts-dejavu-core); text will not show";
  return out;
}

// The bake started ahead, if one was; `taken` once Default() has its font.
struct AheadBake {
  // Guards both fields below.
  std::mutex mutex;
  std::future<BakedFont> bake;
  bool taken = false;
};

AheadBake& Ahead() {
  static AheadBake ahead;
  return ahead;
}

}  // namespace

void Font::BakeDefaultAhead() {
#ifndef __EMSCRIPTEN__
  AheadBake& ahead = Ahead();
  const std::lock_guard<std::mutex> lock(ahead.mutex);
  // Once Default() has claimed the result, a new bake would have nobody to collect it.
  if (ahead.taken || ahead.bake.valid()) return;
  try {
    ahead.bake = std::async(std::launch::async, BakeDefault);
  } catch (const std::system_error&) {
    // No thread to be had: Default() bakes on its own thread as it would have.
  }
#endif
}

// The static's initialiser runs once and concurrent first callers wait for it. A failure is kept
// too: it is logged once and later calls return null.
const Font* Font::Default() {
  // Immutable once baked, so one copy serves every engine in the process.
  static const std::unique_ptr<Font> font = [] {
    std::future<BakedFont> bake;
    {
      AheadBake& ahead = Ahead();
      const std::lock_guard<std::mutex> lock(ahead.mutex);
      ahead.taken = true;
      // Moved out under the lock but waited for outside it, so BakeDefaultAhead() is not blocked
      // for the length of a bake.
      bake = std::move(ahead.bake);
    }
    BakedFont baked = bake.valid() ? bake.get() : BakeDefault();
    if (!baked.font) Log::Error("font: " + baked.error);
    return std::move(baked.font);
  }();
  return font.get();
}

const GlyphInfo* Font::Glyph(char32_t codepoint) const {
  if (codepoint >= _glyphs.size() || !_glyphs[codepoint].present) return nullptr;
  return &_glyphs[codepoint];
}

// Stricter than Glyph(): a space has an entry and an advance but an empty box, so it returns false
// here.
bool Font::HasGlyph(char32_t codepoint) const {
  const GlyphInfo* g = Glyph(codepoint);
  return g && g->max.x > g->min.x && g->max.y > g->min.y;
}

const GlyphInfo& Font::GlyphOrFallback(char32_t codepoint) const {
  if (const GlyphInfo* g = Glyph(codepoint)) return *g;
  return _glyphs['?'];
}

// An empty string still measures one line high, and a trailing newline adds a line.
Vec2 Font::Measure(std::string_view s) const {
  float width = 0, line = 0;
  int lines = 1;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = DecodeUtf8(s, i);
    if (cp == '\n') {
      width = std::max(width, line);
      line = 0;
      ++lines;
      continue;
    }
    line += GlyphOrFallback(cp).advance;
  }
  width = std::max(width, line);
  return {width, static_cast<float>(lines - 1) * _lineHeight + (_ascent - _descent)};
}

void Font::Layout(std::string_view s, TextAlignment alignment, std::vector<GlyphQuad>& out) const {
  // Relies on the enumerators running row by row, three to a row: 5 is column 2, row 1, middle
  // right.
  const int a = static_cast<int>(alignment);
  const int column = a % 3, row = a / 3;  // column: left, centre, right; row: upper, middle, lower
  const Vec2 block = Measure(s);
  // Baseline of the first line relative to the anchor.
  float baseline = -_ascent;
  // With y upward, ascent 0.8, descent -0.2 and line height 1.1, two lines are 2.1 high. Lower
  // alignment puts the baselines at 1.3 and 0.2, so the last descent rests on the anchor.
  if (row == 1)
    baseline += block.y / 2;
  else if (row == 2)
    baseline += block.y;

  std::size_t lineStart = 0;
  // The `<=` lets an empty last line through; lineStart then becomes s.size() + 1 and ends the
  // loop.
  while (lineStart <= s.size()) {
    std::size_t lineEnd = s.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = s.size();
    const std::string_view line = s.substr(lineStart, lineEnd - lineStart);
    const float width = Measure(line).x;
    float pen = column == 0 ? 0 : column == 1 ? -width / 2 : -width;
    for (std::size_t i = 0; i < line.size();) {
      const GlyphInfo& g = GlyphOrFallback(DecodeUtf8(line, i));
      // Blank glyphs move the pen without adding a quad.
      if (g.max.x > g.min.x)
        out.push_back({Vec2(pen, baseline) + g.min, Vec2(pen, baseline) + g.max, g.uvMin, g.uvMax});
      pen += g.advance;
    }
    baseline -= _lineHeight;
    lineStart = lineEnd + 1;
  }
}

}  // namespace sky

#pragma once
// A TrueType font baked once into a glyph atlas (one byte of coverage per texel), and text
// layout in units of the font size. A size of 1 is the height from the lowest descender to the
// highest ascender; y points up.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"

namespace sky {

enum class TextAlignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

/// One glyph's quad relative to the text's anchor point, with its atlas coordinates (v grows
/// downwards in the atlas, as rows are stored).
struct GlyphQuad {
  Vec2 min, max;
  Vec2 uvMin, uvMax;
};

struct GlyphInfo {
  Vec2 min{0}, max{0};  // box relative to the pen on the baseline, in font-size units
  Vec2 uvMin{0}, uvMax{0};
  float advance = 0;
  bool present = false;
};

class Font {
 public:
  static constexpr int kAtlasSize = 1024;
  static constexpr float kBakePixels = 64;

  /// Reads and bakes a .ttf file; on failure returns nullptr with a one-line reason in `error`.
  static std::unique_ptr<Font> Load(const std::string& path, std::string& error);
  /// The game's font (DejaVu Sans), baked on first use; nullptr, with one error logged, if the
  /// font file cannot be found or read.
  static const Font* Default();
  /// Starts baking the game's font on a worker thread, for a caller about to open a window: the
  /// bake then costs nothing on the thread that waits for the GL context. Default() waits for it.
  /// Does nothing once Default() has been called, or where there are no threads to spare.
  static void BakeDefaultAhead();
  /// Where Default() looks for its file, in order.
  static std::vector<std::string> DefaultPaths();

  /// Lays out UTF-8 text ('\n' breaks lines) aligned about the anchor point (0, 0): Upper puts
  /// the top of the first line there, Lower the bottom of the last, Middle centres the block;
  /// Left, Center and Right align each line. Characters the font lacks show as '?'; malformed
  /// UTF-8 bytes too. Appends to `out`.
  void Layout(std::string_view utf8, TextAlignment alignment, std::vector<GlyphQuad>& out) const;
  /// Width of the widest line and height of the block, in font-size units.
  Vec2 Measure(std::string_view utf8) const;
  /// Whether the atlas holds a glyph with ink for `codepoint` (a space has none).
  bool HasGlyph(char32_t codepoint) const;
  const GlyphInfo* Glyph(char32_t codepoint) const;

  float Ascent() const { return _ascent; }
  float LineHeight() const { return _lineHeight; }
  const std::vector<unsigned char>& AtlasPixels() const { return _atlas; }
  /// The atlas's smaller levels, half the size each down to 1x1, each texel the mean of four.
  const std::vector<std::vector<unsigned char>>& AtlasMipmaps() const { return _mipmaps; }
  /// Atlas coordinates of a fully covered texel block, for drawing solid quads from the atlas.
  Vec2 WhiteUv() const { return _whiteUv; }

 private:
  Font() = default;
  const GlyphInfo& GlyphOrFallback(char32_t codepoint) const;

  std::vector<unsigned char> _atlas;
  std::vector<std::vector<unsigned char>> _mipmaps;
  std::vector<GlyphInfo> _glyphs;  // indexed by codepoint, Latin-1
  float _ascent = 0, _descent = 0, _lineHeight = 1;
  Vec2 _whiteUv{0};
};

/// Decodes one UTF-8 code point from `s` at `i`, advancing `i`; malformed input gives U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i);

}  // namespace sky

#pragma once
// The flat things the renderer draws (glyphs, canvas boxes, particles, contact shadows) as
// sprite vertices, six to a quad, in the order they are drawn. One vertex format serves them
// all, so a run of them is one buffer and as few draws as the kinds in it.
#include <array>
#include <vector>

#include "platform/core/Math.h"

namespace sky {

struct GlyphQuad;
struct UiRect;

struct SpriteVertex {
  Vec3 position;
  Vec2 uv;
  Color color;
  Vec2 local;
  Vec4 shape;  // half width, half height, corner radius, 1 for a box (0 for an atlas glyph, 2 + edge for a shadow)
};
static_assert(sizeof(SpriteVertex) == 60);

/// A quad from four corners (counter-clockwise from the bottom left) into `out`.
void AddQuad(std::vector<SpriteVertex>& out, const std::array<Vec3, 4>& corner, const std::array<Vec2, 4>& uv,
             const Color& color, const std::array<Vec2, 4>& local, const Vec4& shape);

/// Laid-out glyphs, placed by `transform`, sampling the font atlas.
void AddGlyphs(std::vector<SpriteVertex>& out, const std::vector<GlyphQuad>& glyphs, const Mat4& transform,
               const Color& color);

/// A box over `r` with corners rounded by `radius` (clamped to what the box can hold).
void AddBox(std::vector<SpriteVertex>& out, const UiRect& r, float radius, const Color& color);

}  // namespace sky

/*
 * Turns laid-out glyphs and rounded boxes into sprite vertices appended to the caller's buffer,
 * both by way of AddQuad.
 */
#include "platform/render/Sprites.h"

#include <algorithm>

#include "platform/ui/Font.h"
#include "platform/ui/RectTransform.h"

namespace sky {

void AddQuad(std::vector<SpriteVertex>& out, const std::array<Vec3, 4>& corner, const std::array<Vec2, 4>& uv,
             const Color& color, const std::array<Vec2, 4>& local, const Vec4& shape) {
  // Both triangles share the diagonal from corner 0 to corner 2, so corners passed out of ring
  // order would fold the quad.
  static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
  for (int i : kOrder) out.push_back({corner[i], uv[i], color, local[i], shape});
}

void AddGlyphs(std::vector<SpriteVertex>& out, const std::vector<GlyphQuad>& glyphs, const Mat4& transform,
               const Color& color) {
  for (const GlyphQuad& g : glyphs) {
    const auto at = [&](float x, float y) { return Vec3(transform * Vec4(x, y, 0, 1)); };
    // Bottom corners take uvMax.y and top ones uvMin.y, because v runs down the glyph while y runs
    // up.
    AddQuad(out, {at(g.min.x, g.min.y), at(g.max.x, g.min.y), at(g.max.x, g.max.y), at(g.min.x, g.max.y)},
            {Vec2(g.uvMin.x, g.uvMax.y), Vec2(g.uvMax.x, g.uvMax.y), Vec2(g.uvMax.x, g.uvMin.y),
             Vec2(g.uvMin.x, g.uvMin.y)},
            color, {}, Vec4(0));
  }
}

void AddBox(std::vector<SpriteVertex>& out, const UiRect& r, float radius, const Color& color) {
  const Vec2 half = r.Size() * 0.5f;
  const Vec2 c = r.Center();
  // A 100 by 20 box asked for radius 30 gets 10, half its shorter side.
  radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
  const Vec4 shape(half, radius, 1);
  AddQuad(out, {Vec3(r.min, 0), Vec3(r.max.x, r.min.y, 0), Vec3(r.max, 0), Vec3(r.min.x, r.max.y, 0)}, {}, color,
          {r.min - c, Vec2(r.max.x, r.min.y) - c, r.max - c, Vec2(r.min.x, r.max.y) - c}, shape);
}

}  // namespace sky

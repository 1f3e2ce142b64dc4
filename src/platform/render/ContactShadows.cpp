#include "platform/render/ContactShadows.h"

#include <algorithm>
#include <cmath>

#include "platform/render/RenderSettings.h"

namespace sky {

// A box with a level top and a footprint of at least a metre each way can hold shadows (roofs,
// steps, ledges; not rails, bars or gems). One with a reach of its own (a track bed) may also
// slope along z, as the rail above it does.
void ContactShadows::AddReceiver(const Mat4& world, float reach) {
  const Vec3 x(world[0]), up(world[1]), z(world[2]);
  const float height = glm::length(up);
  if (height <= 0) return;
  const Vec3 u = up / height;
  const bool level = u.y >= 0.98f, pitched = reach > 0 && u.y >= 0.8f && std::abs(u.x) < 0.02f;
  if (!level && !pitched) return;
  const Vec2 half(0.5f * (std::abs(x.x) + std::abs(z.x)), 0.5f * (std::abs(x.z) + std::abs(z.z)));
  if (half.x < 0.5f || half.y < 0.5f) return;
  const Vec2 centre(world[3].x, world[3].z);
  const Vec3 top = Vec3(world[3]) + 0.5f * up;
  _receivers.push_back({centre - half, centre + half, top.y, top.z, level ? 0.0f : -u.z / u.y, reach});
}

// The footprint of a primitive mesh: its world bounding box seen from above.
void ContactShadows::AddMeshCaster(const Mat4& world, Primitive primitive) {
  const float hy = primitive == Primitive::Cylinder || primitive == Primitive::Capsule ? 1.0f : 0.5f;
  const Vec3 x(world[0]), y(world[1]), z(world[2]);
  const Vec3 extent = 0.5f * glm::abs(x) + hy * glm::abs(y) + 0.5f * glm::abs(z);
  const Vec2 half(extent.x, extent.z);
  const bool round = primitive != Primitive::Box;
  _casters.push_back(
      {Vec2(world[3].x, world[3].z), half, world[3].y - extent.y, round ? std::min(half.x, half.y) : 0.08f, false});
}

// A figure's shadow is a disc under the middle of its parts, from its lowest part.
void ContactShadows::AddFigureCaster(const std::array<RigRenderer::Part, kBoneCount>& parts) {
  Vec2 centre(0);
  float bottom = 1e30f;
  for (const RigRenderer::Part& p : parts) {
    centre += Vec2(p.world[3].x, p.world[3].z);
    bottom = std::min(bottom, p.world[3].y);
  }
  constexpr float kRadius = 0.42f, kSole = 0.08f;
  _casters.push_back({centre / static_cast<float>(parts.size()), Vec2(kRadius), bottom - kSole, kRadius, true});
}

// Each caster darkens the highest receiving top at or just below its lowest point, softer and
// fainter the higher it is above it, clipped to that top so no shadow hangs over an edge.
void ContactShadows::Build(const RenderSettings& look, const Vec3& eye, std::vector<SpriteVertex>& shadows) const {
  shadows.clear();
  const float strength = look.ShadowStrength(), sceneReach = look.ShadowReach();
  const float fogSpan = std::max(look.FogEnd() - look.FogStart(), 0.001f);
  for (const Caster& c : _casters) {
    const Receiver* under = nullptr;
    for (const Receiver& r : _receivers)
      if (c.centre.x >= r.min.x && c.centre.x <= r.max.x && c.centre.y >= r.min.y && c.centre.y <= r.max.y &&
          r.TopAt(c.centre.y) <= c.bottom + 0.1f && (!under || r.TopAt(c.centre.y) > under->TopAt(c.centre.y)))
        under = &r;
    if (!under) continue;
    const float reach = under->reach > 0 ? under->reach : sceneReach;
    const float above = std::max(0.0f, c.bottom - under->TopAt(c.centre.y));
    if (above >= reach) continue;
    // A top with a longer reach spreads its shadows as one with the scene's reach would at the
    // same fraction of it, so a shadow from far above stays a blot and not a haze.
    const float height = above * (sceneReach / reach);
    // On such a track a figure marks its lane at no less than half strength, so a waiting
    // human's lane reads as plainly as the chain's; a mesh fades with height, as on a roof.
    const bool lane = c.figure && under->reach > sceneReach;
    const float fade = std::max(1 - above / reach, lane ? 0.72f : 0.0f);
    const Vec3 at(c.centre.x, under->TopAt(c.centre.y) + 0.01f, c.centre.y);
    const float fog = std::clamp((glm::distance(at, eye) - look.FogStart()) / fogSpan, 0.0f, 1.0f);
    const float alpha = strength * fade * fade * (1 - fog);
    if (alpha < 0.01f) continue;
    // A figure's disc is darkest under its middle; a mesh hides most of its own shadow, so that
    // shadow reaches further out beyond its footprint.
    const float spread = c.figure ? 0.1f + 0.25f * height : 0.3f + 0.3f * height;
    const float edge = c.figure ? 0.2f + 0.3f * height : spread + 0.1f;
    const Vec2 half = c.half + Vec2(spread);
    const float corner = std::min(c.corner + spread, std::min(half.x, half.y));
    const Vec2 lo = glm::max(c.centre - half, under->min), hi = glm::min(c.centre + half, under->max);
    if (lo.x >= hi.x || lo.y >= hi.y) continue;
    const auto corner3 = [&](float x, float z) { return Vec3(x, under->TopAt(z) + 0.01f, z); };
    AddQuad(shadows, {corner3(lo.x, lo.y), corner3(hi.x, lo.y), corner3(hi.x, hi.y), corner3(lo.x, hi.y)}, {},
            Color{0, 0, 0, alpha},
            {lo - c.centre, Vec2(hi.x, lo.y) - c.centre, hi - c.centre, Vec2(lo.x, hi.y) - c.centre},
            Vec4(half, corner, 2 + edge));
  }
}

}  // namespace sky

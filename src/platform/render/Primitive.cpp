#include "platform/render/Primitive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sky {
namespace {

// Sides around and latitude steps per quarter circle of each detail level, finest first. The finest
// is low-poly yet round at the sizes a close object takes on a phone; the coarser ones are for
// the small and far parts (limbs, heads), where they look the same. Sides stay a multiple of four
// so that every level spans the full unit bounds.
struct Detail {
  int sides, steps;
};
constexpr std::array<Detail, kDetailLevels> kDetails = {{{16, 5}, {12, 3}, {8, 2}}};

struct Builder {
  int sides = 16;
  MeshData mesh;
  std::uint16_t Vertex(const Vec3& p, const Vec3& n) {
    mesh.vertices.push_back({p, n});
    return static_cast<std::uint16_t>(mesh.vertices.size() - 1);
  }
  void Triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
  }
  // A quad a-b-c-d, counter-clockwise seen from its front.
  void Quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // A flat disc at height y facing `up` (+1) or down (-1).
  void Cap(float y, float radius, float up) {
    const Vec3 n(0, up, 0);
    const std::uint16_t centre = Vertex({0, y, 0}, n);
    const std::uint16_t first = static_cast<std::uint16_t>(mesh.vertices.size());
    for (int i = 0; i < sides; ++i) {
      const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(sides);
      Vertex({radius * std::cos(a), y, radius * std::sin(a)}, n);
    }
    for (int i = 0; i < sides; ++i) {
      const auto v0 = static_cast<std::uint16_t>(first + i);
      const auto v1 = static_cast<std::uint16_t>(first + (i + 1) % sides);
      // Angle grows from +x towards +z, which runs clockwise seen from above.
      if (up > 0)
        Triangle(centre, v1, v0);
      else
        Triangle(centre, v0, v1);
    }
  }
  // Rings of a surface of revolution: `rings` profile points (radius, y, normal r, normal y).
  void Revolve(const std::vector<std::array<float, 4>>& profile) {
    const std::uint16_t first = static_cast<std::uint16_t>(mesh.vertices.size());
    for (const auto& [r, y, nr, ny] : profile) {
      for (int i = 0; i <= sides; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(sides);
        const float c = std::cos(a), s = std::sin(a);
        Vertex({r * c, y, r * s}, SafeNormalize(Vec3(nr * c, ny, nr * s)));
      }
    }
    const int stride = sides + 1;
    for (std::size_t ring = 0; ring + 1 < profile.size(); ++ring) {
      for (int i = 0; i < sides; ++i) {
        const auto lo = static_cast<std::uint16_t>(first + ring * stride + i);
        const auto hi = static_cast<std::uint16_t>(lo + stride);
        // Profiles run bottom to top; with the angle running clockwise seen from above, this
        // order faces outwards. Degenerate triangles at the poles are dropped.
        if (profile[ring][0] > 0) Triangle(lo, hi, static_cast<std::uint16_t>(lo + 1));
        if (profile[ring + 1][0] > 0)
          Triangle(static_cast<std::uint16_t>(lo + 1), hi, static_cast<std::uint16_t>(hi + 1));
      }
    }
  }
};

MeshData Box() {
  Builder b;
  // For each face: normal, and two in-plane axes u, v with u x v = normal.
  const std::array<std::array<Vec3, 3>, 6> faces = {{
      {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
      {Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
      {Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)},
      {Vec3(0, -1, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)},
      {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
      {Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0)},
  }};
  for (const auto& [n, u, v] : faces) {
    const Vec3 c = n * 0.5f;
    const auto a = b.Vertex(c - u * 0.5f - v * 0.5f, n);
    const auto bb = b.Vertex(c + u * 0.5f - v * 0.5f, n);
    const auto cc = b.Vertex(c + u * 0.5f + v * 0.5f, n);
    const auto d = b.Vertex(c - u * 0.5f + v * 0.5f, n);
    b.Quad(a, bb, cc, d);
  }
  return std::move(b.mesh);
}

MeshData Plane() {
  Builder b;
  const Vec3 n(0, 1, 0);
  const auto a = b.Vertex({-0.5f, 0, -0.5f}, n);
  const auto bb = b.Vertex({-0.5f, 0, 0.5f}, n);
  const auto c = b.Vertex({0.5f, 0, 0.5f}, n);
  const auto d = b.Vertex({0.5f, 0, -0.5f}, n);
  b.Quad(a, bb, c, d);
  return std::move(b.mesh);
}

MeshData Cylinder(Builder b) {
  b.Revolve({{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}});
  b.Cap(1, 0.5f, 1);
  b.Cap(-1, 0.5f, -1);
  return std::move(b.mesh);
}

// Latitude rings of a sphere of radius r centred at height cy, from angle lat0 to lat1.
void SphereRings(std::vector<std::array<float, 4>>& profile, float r, float cy, float lat0, float lat1, int steps) {
  for (int i = 0; i <= steps; ++i) {
    const float lat = lat0 + (lat1 - lat0) * static_cast<float>(i) / static_cast<float>(steps);
    const float c = std::cos(lat), s = std::sin(lat);
    profile.push_back({std::abs(c) < 1e-6f ? 0.0f : r * c, cy + r * s, c, s});
  }
}

MeshData Sphere(Builder b, int steps) {
  std::vector<std::array<float, 4>> profile;
  const float h = std::numbers::pi_v<float> / 2;
  SphereRings(profile, 0.5f, 0, -h, h, 2 * steps);
  b.Revolve(profile);
  return std::move(b.mesh);
}

MeshData Capsule(Builder b, int steps) {
  std::vector<std::array<float, 4>> profile;
  const float h = std::numbers::pi_v<float> / 2;
  SphereRings(profile, 0.5f, -0.5f, -h, 0, steps);
  SphereRings(profile, 0.5f, 0.5f, 0, h, steps);
  b.Revolve(profile);
  return std::move(b.mesh);
}

MeshData Cone(Builder b) {
  // Side normals lean up by the slope: radius 0.5 over height 1.
  const Vec3 n = SafeNormalize(Vec3(1, 0.5f, 0));
  b.Revolve({{0.5f, -0.5f, n.x, n.y}, {0.0f, 0.5f, n.x, n.y}});
  b.Cap(-0.5f, 0.5f, -1);
  return std::move(b.mesh);
}

}  // namespace

MeshData BuildPrimitive(Primitive p, int detail) {
  const Detail d = kDetails[static_cast<std::size_t>(std::clamp(detail, 0, kDetailLevels - 1))];
  Builder b;
  b.sides = d.sides;
  switch (p) {
    case Primitive::Box:
      return Box();
    case Primitive::Cylinder:
      return Cylinder(std::move(b));
    case Primitive::Sphere:
      return Sphere(std::move(b), d.steps);
    case Primitive::Capsule:
      return Capsule(std::move(b), d.steps);
    case Primitive::Cone:
      return Cone(std::move(b));
    case Primitive::Plane:
      return Plane();
  }
  return Box();
}

const MeshData& PrimitiveMesh(Primitive p, int detail) {
  static const std::array<MeshData, kMeshSlots> meshes = [] {
    std::array<MeshData, kMeshSlots> all;
    for (int i = 0; i < kPrimitiveCount; ++i)
      for (int d = 0; d < kDetailLevels; ++d)
        all[MeshSlot(static_cast<Primitive>(i), d)] = BuildPrimitive(static_cast<Primitive>(i), d);
    return all;
  }();
  return meshes[MeshSlot(p, std::clamp(detail, 0, kDetailLevels - 1))];
}

int PrimitiveSides(int detail) {
  return kDetails[static_cast<std::size_t>(std::clamp(detail, 0, kDetailLevels - 1))].sides;
}

int DetailForDiameter(Primitive p, float pixels) {
  if (p == Primitive::Box || p == Primitive::Plane || !(pixels >= 0)) return 0;
  // The coarsest ring whose flat sides stay within half a pixel of the round outline: a chord of
  // n sides lies r (1 - cos(pi / n)) inside a circle of radius r.
  for (int d = kDetailLevels - 1; d > 0; --d)
    if (0.5f * pixels * (1 - std::cos(std::numbers::pi_v<float> / static_cast<float>(kDetails[d].sides))) <=
        kOutlinePixels)
      return d;
  return 0;
}

int DetailOnScreen(Primitive p, const Mat4& world, const Mat4& viewProj, float focalPixels) {
  if (p == Primitive::Box || p == Primitive::Plane) return 0;
  // Shapes of revolution are round across x and z; a sphere is round every way.
  float radial = std::max(glm::length(Vec3(world[0])), glm::length(Vec3(world[2])));
  if (p == Primitive::Sphere) radial = std::max(radial, glm::length(Vec3(world[1])));
  // Clip w is the distance along the view (1 for an orthographic camera).
  const Vec4 centre = viewProj * world[3];
  if (centre.w <= 1e-4f) return 0;
  return DetailForDiameter(p, radial * focalPixels / centre.w);
}

}  // namespace sky

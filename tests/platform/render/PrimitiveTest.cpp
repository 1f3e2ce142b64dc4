/*
 * Checks the generated meshes of each primitive at every detail level, then the rule that picks a
 * level from the size on screen. A table of expected bounds drives the geometry tests, which look
 * at normals, winding and gaps in the surface. The last test works out the outline error itself
 * and compares it with the level chosen, first for plain pixel diameters and then for objects
 * placed in front of a perspective view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>
#include <tuple>

#include "platform/render/Primitive.h"

namespace sky {
namespace {

// Expected extent of the unscaled mesh, the same at every detail level. A shape that is not closed
// has border edges and is left out of the watertight test.
struct Case {
  Primitive primitive;
  Vec3 min, max;
  bool closed;
};

const Case kCases[] = {
    {Primitive::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
    {Primitive::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
    {Primitive::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
    {Primitive::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
    {Primitive::Cone, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
    {Primitive::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, false},
};

using Key = std::tuple<long, long, long>;
// Rounds to a grid of 1e-4, so 0.5 becomes 5000. Vertices at the same place but with different
// normals get the same key, and tiny rounding differences do not split them.
Key KeyOf(const Vec3& p) { return {std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)}; }

TEST(Primitive, BoundsNormalsAndWinding) {
  for (const Case& c : kCases)
    for (int detail = 0; detail < kDetailLevels; ++detail) {
      SCOPED_TRACE(static_cast<int>(c.primitive) * 10 + detail);
      const MeshData& m = PrimitiveMesh(c.primitive, detail);
      ASSERT_FALSE(m.indices.empty());
      ASSERT_EQ(m.indices.size() % 3, 0u);
      // Starts inside out, so the first vertex sets both corners.
      Vec3 lo(1e9f), hi(-1e9f);
      for (const MeshVertex& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
        EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
        // Every shape is convex around the origin, so normals point away from it.
        EXPECT_GE(glm::dot(v.normal, v.position), -1e-5f);
      }
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(lo[axis], c.min[axis], 1e-4f);
        EXPECT_NEAR(hi[axis], c.max[axis], 1e-4f);
      }
      for (std::size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const MeshVertex& a = m.vertices[m.indices[i]];
        const MeshVertex& b = m.vertices[m.indices[i + 1]];
        const MeshVertex& d = m.vertices[m.indices[i + 2]];
        // The cross product points to the side from which the corners run counter-clockwise, and
        // its length is twice the triangle's area.
        const Vec3 face = glm::cross(b.position - a.position, d.position - a.position);
        ASSERT_GT(glm::length(face), 1e-6f) << "degenerate triangle " << i / 3;
        // On a curved side the three normals differ from the face's own, so their sum serves as
        // the outward direction.
        EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0) << "triangle " << i / 3 << " winds inwards";
      }
    }
}

// A closed surface with consistent winding uses every edge once in each direction.
TEST(Primitive, ClosedShapesAreWatertight) {
  for (const Case& c : kCases)
    for (int detail = 0; detail < kDetailLevels; ++detail) {
      if (!c.closed) continue;
      SCOPED_TRACE(static_cast<int>(c.primitive) * 10 + detail);
      const MeshData& m = PrimitiveMesh(c.primitive, detail);
      // Keyed by position rather than index, since triangles that meet at a seam may use separate
      // vertices there.
      std::map<std::pair<Key, Key>, int> directed;
      for (std::size_t i = 0; i < m.indices.size(); i += 3)
        for (int e = 0; e < 3; ++e) {
          const Key from = KeyOf(m.vertices[m.indices[i + e]].position);
          const Key to = KeyOf(m.vertices[m.indices[i + (e + 1) % 3]].position);
          ++directed[{from, to}];
        }
      for (const auto& [edge, count] : directed) {
        // A count of 2 means that two neighbours are wound the same way; a missing reverse edge
        // means a hole.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
      }
    }
}

// Coarser levels have fewer triangles, and the level picked for a size is the coarsest whose
// flat sides stay within kOutlinePixels of the round outline at that size.
TEST(Primitive, DetailFollowsTheSizeOnScreen) {
  for (int d = 1; d < kDetailLevels; ++d)
    EXPECT_LT(PrimitiveMesh(Primitive::Capsule, d).indices.size(),
              PrimitiveMesh(Primitive::Capsule, d - 1).indices.size());
  // How far the middle of a flat side lies inside the circle: radius * (1 - cos(pi / sides)). With
  // 8 sides at 100 pixels across that is about 3.8 pixels.
  const auto stray = [](int detail, float pixels) {
    return 0.5f * pixels * (1 - std::cos(3.14159265f / static_cast<float>(PrimitiveSides(detail))));
  };
  // The sizes below rise, so the level starts at the coarsest and may only fall.
  int last = kDetailLevels - 1;
  for (const float px : {0.0f, 1.0f, 6.0f, 12.0f, 20.0f, 40.0f, 80.0f, 400.0f}) {
    SCOPED_TRACE(px);
    const int d = DetailForDiameter(Primitive::Sphere, px);
    EXPECT_LE(d, last) << "a larger size never gets a coarser mesh";
    last = d;
    // Level 0 has nothing finer to fall back on, so it may exceed the limit at large sizes.
    if (d > 0) {
      EXPECT_LE(stray(d, px), kOutlinePixels);
    }
    if (d + 1 < kDetailLevels) {
      EXPECT_GT(stray(d + 1, px), kOutlinePixels);
    }
    // A box has no round outline to approximate, so its size does not matter.
    EXPECT_EQ(DetailForDiameter(Primitive::Box, px), 0);
  }
  EXPECT_EQ(DetailForDiameter(Primitive::Sphere, 400), 0);
  EXPECT_EQ(DetailForDiameter(Primitive::Sphere, 2), kDetailLevels - 1);
  // On screen: a limb-sized capsule far away is coarse, the same one close up fine, one behind
  // the eye gets the finest (it is clipped anyway); its length does not count, its girth does.
  const Mat4 viewProj = glm::perspective(glm::radians(60.0f), 0.5625f, 0.3f, 500.0f);
  // Pixels per world unit at distance 1 on a screen 960 high, about 831. The view looks along -z,
  // so z = -40 is ahead and z = 2 is behind.
  const float focal = viewProj[1][1] * 480;
  const auto at = [](float z, Vec3 scale) { return glm::scale(glm::translate(Mat4(1), Vec3(0, 0, z)), scale); };
  // A girth of 0.1 at distance 40 covers about 2 pixels; at distance 0.5 it covers about 166.
  EXPECT_EQ(DetailOnScreen(Primitive::Capsule, at(-40, Vec3(0.1f, 0.4f, 0.1f)), viewProj, focal), kDetailLevels - 1);
  EXPECT_EQ(DetailOnScreen(Primitive::Capsule, at(-40, Vec3(0.1f, 40, 0.1f)), viewProj, focal), kDetailLevels - 1);
  EXPECT_EQ(DetailOnScreen(Primitive::Capsule, at(-0.5f, Vec3(0.1f, 0.4f, 0.1f)), viewProj, focal), 0);
  EXPECT_EQ(DetailOnScreen(Primitive::Capsule, at(2, Vec3(0.1f)), viewProj, focal), 0);
  // For a sphere a long axis does count: 20 units at distance 40 cover about 416 pixels.
  EXPECT_EQ(DetailOnScreen(Primitive::Sphere, at(-40, Vec3(0.1f, 20, 0.1f)), viewProj, focal), 0);
}

}  // namespace
}  // namespace sky

/*
 * Checks the mesh of each primitive shape against a table of expected bounds. One test walks the
 * vertices and triangles for size, unit normals and outward winding; the other matches up triangle
 * edges to show that the closed shapes have no gaps. Both only read the mesh data, so no graphics
 * context is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/render/Primitive.h"

namespace sky {
namespace {

// `min` and `max` are the exact extents, not just limits; `closed` selects the shapes whose edges
// must pair up.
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
// Rounds to steps of 0.0001, so 0.5 becomes 5000. Vertices that share a place but differ in normal
// get the same key, and edges still match across hard corners.
Key KeyOf(const Vec3& p) { return {std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)}; }

TEST(Primitive, BoundsNormalsAndWinding) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.primitive));
    const MeshData& m = PrimitiveMesh(c.primitive);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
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
      // The cross product points to the side from which a, b, d run counter-clockwise; it must
      // agree with the summed vertex normals.
      const Vec3 face = glm::cross(b.position - a.position, d.position - a.position);
      ASSERT_GT(glm::length(face), 1e-6f) << "degenerate triangle " << i / 3;
      EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0) << "triangle " << i / 3 << " winds inwards";
    }
  }
}

// A closed surface with consistent winding uses every edge once in each direction.
TEST(Primitive, ClosedShapesAreWatertight) {
  // The plane has a rim whose edges belong to one triangle only, so it is left out.
  for (const Case& c : kCases) {
    if (!c.closed) continue;
    SCOPED_TRACE(static_cast<int>(c.primitive));
    const MeshData& m = PrimitiveMesh(c.primitive);
    std::map<std::pair<Key, Key>, int> directed;
    for (std::size_t i = 0; i < m.indices.size(); i += 3)
      for (int e = 0; e < 3; ++e) {
        // A triangle a, b, d gives the edges a to b, b to d and d to a; the neighbour across the
        // first must give b to a.
        const Key from = KeyOf(m.vertices[m.indices[i + e]].position);
        const Key to = KeyOf(m.vertices[m.indices[i + (e + 1) % 3]].position);
        ++directed[{from, to}];
      }
    for (const auto& [edge, count] : directed) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
    }
  }
}

}  // namespace
}  // namespace sky

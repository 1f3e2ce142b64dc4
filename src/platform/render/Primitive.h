#pragma once
// The primitive meshes every renderer draws from, generated once per process on the CPU.
// All are centred on the origin: Box 1x1x1; Sphere of diameter 1; Cylinder and Capsule of
// diameter 1 and height 2 along y; Cone with a base of diameter 1 at y = -0.5 and its apex at
// y = 0.5; Plane 1x1 in the xz plane, facing +y. Triangles wind counter-clockwise seen from the
// side their normals point to, with (b - a) x (c - a) along the normal.
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"

namespace sky {

enum class Primitive { Box, Cylinder, Sphere, Capsule, Cone, Plane };
inline constexpr int kPrimitiveCount = 6;

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
};

/// A freshly built mesh of `p`.
MeshData BuildPrimitive(Primitive p);
/// The shared mesh of `p`, built on first use; immutable afterwards.
const MeshData& PrimitiveMesh(Primitive p);

}  // namespace sky

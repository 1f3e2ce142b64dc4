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

/// Round primitives come in detail levels, 0 the finest; boxes and planes are the same at every level.
inline constexpr int kDetailLevels = 3;
inline constexpr int kMeshSlots = kPrimitiveCount * kDetailLevels;
/// Index of the mesh of `p` at `detail` among all kMeshSlots meshes.
constexpr int MeshSlot(Primitive p, int detail) { return static_cast<int>(p) * kDetailLevels + detail; }
/// How far, in pixels, a coarser ring may stray from the round outline it stands for.
inline constexpr float kOutlinePixels = 0.5f;

/// A freshly built mesh of `p` at `detail` (clamped to the levels there are).
MeshData BuildPrimitive(Primitive p, int detail = 0);
/// The shared mesh of `p` at `detail`, built on first use; immutable afterwards.
const MeshData& PrimitiveMesh(Primitive p, int detail = 0);
/// Sides around the axis of the round primitives at `detail`.
int PrimitiveSides(int detail);
/// The coarsest detail of `p` that looks round when its round cross-section is `pixels` across.
int DetailForDiameter(Primitive p, float pixels);
/// The detail for an instance of `p` placed by `world`, seen through `viewProj` with `focalPixels`
/// pixels per unit at unit distance (the projection's y scale times half the screen height).
int DetailOnScreen(Primitive p, const Mat4& world, const Mat4& viewProj, float focalPixels);

}  // namespace sky

#pragma once
// Spawning copies of templates and of live nodes. A copy is built whole before any of its
// creation steps (Awake) run; they all run inside the spawn call, and the first-frame steps
// (Start) at the start of the next frame. Every reference that points inside the copied tree is
// aimed at the copy; references to anything outside it are kept.
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/data/Prototype.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Reflection.h"

namespace sky {

/// A copy of the template at its own position and rotation, local to `parent` (nullptr: a root
/// of the scene). nullptr, with the errors logged, if the template cannot be loaded.
Node* Spawn(Engine& engine, const TemplateRef& ref, Node* parent = nullptr);
/// A copy of the template at world position `pos` and world rotation `rot`.
Node* Spawn(Engine& engine, const TemplateRef& ref, const Vec3& pos, const Quat& rot, Node* parent = nullptr);

/// The first T on the root of a spawned copy (nullptr if it failed or has none).
template <class T>
T* SpawnAs(Engine& engine, const TemplateRef& ref, Node* parent = nullptr) {
  Node* n = Spawn(engine, ref, parent);
  return n ? n->GetComponent<T>() : nullptr;
}
template <class T>
T* SpawnAs(Engine& engine, const TemplateRef& ref, const Vec3& pos, const Quat& rot, Node* parent = nullptr) {
  Node* n = Spawn(engine, ref, pos, rot, parent);
  return n ? n->GetComponent<T>() : nullptr;
}

/// A copy of a live node with all its children and components (their data fields; runtime state
/// starts fresh). Without a parent it keeps the original's world pose as a root; with one, the
/// original's local pose under it. nullptr, with an error logged, if a component cannot be copied
/// (its type is not registered).
Node* Clone(const Node& original, Node* parent = nullptr);
/// A copy at world position `pos` and world rotation `rot`.
Node* Clone(const Node& original, const Vec3& pos, const Quat& rot, Node* parent = nullptr);

/// Builds the roots of a compiled prototype into `scene` under `parent`, inside one build scope.
std::vector<Node*> Instantiate(Scene& scene, const Prototype& proto, Node* parent = nullptr);

}  // namespace sky

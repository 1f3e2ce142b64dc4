#pragma once
// Scene nodes: a name, an active flag, a physics layer, a transform and a place in the hierarchy.
// A node owns its children and its components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentCast.h"

namespace sky {

class Scene;
struct PhysicsBody;

class Node : public Object {
 public:
  ~Node() override;

  const std::string& Name() const { return _name; }
  void SetName(std::string name);
  /// Names from the scene root joined by '/'.
  std::string Path() const;

  bool ActiveSelf() const { return _active; }
  bool ActiveInHierarchy() const;  // inline below: asked for by every step of every component
  /// Activating a node wakes the components of its subtree that have not woken yet.
  void SetActive(bool active);

  int Layer() const { return _layer; }
  /// Takes effect for physics at its next step; recorded in the trace.
  void SetLayer(int layer);
  /// The layer of a node being built (spawning, scene loading): no trace line, nothing changed.
  void InitLayer(int layer);

  // Hierarchy.
  Node* Parent() const { return _parent; }
  std::size_t ChildCount() const { return _children.size(); }
  Node* Child(std::size_t i) const { return _children[i].get(); }
  const std::vector<std::unique_ptr<Node>>& Children() const { return _children; }
  /// The descendant at a '/'-separated path of names relative to this node, or nullptr.
  Node* Find(std::string_view path) const;
  /// Re-parents this node (nullptr: the scene root). With `keepWorld`, its world pose is kept.
  void SetParent(Node* parent, bool keepWorld = true);
  bool IsDescendantOf(const Node& other) const;
  Scene& GetScene() const { return *_scene; }

  // Transform, local to the parent.
  const Vec3& LocalPosition() const { return _localPosition; }
  void SetLocalPosition(const Vec3& p) {
    Remember();
    _localPosition = p;
    Touch();
  }
  const Quat& LocalRotation() const { return _localRotation; }
  void SetLocalRotation(const Quat& q) {
    Remember();
    _localRotation = glm::normalize(q);
    Touch();
  }
  const Vec3& LocalScale() const { return _localScale; }
  void SetLocalScale(const Vec3& s) {
    Remember();
    _localScale = s;
    Touch();
  }
  Vec3 LocalEulerAngles() const { return QuatToEuler(_localRotation); }
  void SetLocalEulerAngles(const Vec3& deg) {
    Remember();
    _localRotation = EulerToQuat(deg);
    Touch();
  }

  // Transform in the world.
  Vec3 Position() const;
  void SetPosition(const Vec3& world);
  Quat Rotation() const;
  void SetRotation(const Quat& world);
  Vec3 EulerAngles() const { return QuatToEuler(Rotation()); }
  void SetEulerAngles(const Vec3& deg) { SetRotation(EulerToQuat(deg)); }
  void SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
  }
  Mat4 LocalMatrix() const;
  Mat4 LocalToWorld() const;
  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  /// Grows whenever the world transform may have changed: this node's or an ancestor's local
  /// transform was set, or a parent changed. Brings the cached world transform up to date.
  std::uint64_t TransformStamp() const;

  /// The local transform to draw at `alpha` between the last two steps (0: the pose at the end
  /// of the step before, 1: now). A node that did not move in the last step, or was created or
  /// re-parented in it, draws where it is.
  Mat4 InterpolatedLocalMatrix(float alpha) const;
  /// The world pose to draw at `alpha` between the last two steps, through every ancestor.
  void InterpolatedWorldPose(float alpha, Vec3& position, Quat& rotation) const;
  Mat4 InterpolatedLocalToWorld(float alpha) const;

  /// Turns the node by Euler angles about its own axes.
  void Rotate(const Vec3& eulerDeg);
  /// Turns the node about a world axis through a world point.
  void RotateAround(const Vec3& point, const Vec3& axis, float degrees);

  // Components.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Component::NoteSteps(ref);
    Attach(std::move(owned));
    return ref;
  }
  /// Adds an already constructed component (spawning, reflection).
  Component& AddComponent(std::unique_ptr<Component> component) {
    Component& ref = *component;
    Attach(std::move(component));
    return ref;
  }
  /// The first live component of type T on this node.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : _components)
      if (c->IsAlive())
        if (auto* t = ComponentCast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : _components)
      if (c->IsAlive())
        if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
    return out;
  }
  /// The first live component of type T on this node or a descendant, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || ActiveInHierarchy())
      if (T* t = GetComponent<T>()) return t;
    for (const auto& child : _children)
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (const auto& child : _children) child->GetComponentsInChildren(out, includeInactive);
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->_parent)
      if (T* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  /// Survives scene loads (the node must be a root).
  void DontDestroyOnLoad();
  bool Persistent() const { return _persistent; }

 private:
  friend class Scene;
  friend class Component;
  friend class PhysicsWorld;
  Node(Scene& scene, std::string name);
  void Attach(std::unique_ptr<Component> component);
  void Touch();
  /// Puts this node on the scene's list of changed nodes (once until the list is taken).
  void NoteChange();
  void RefreshWorld() const;
  /// Before a change of the local transform: keeps the pose the last step ended with, once a step.
  void Remember();
  bool MovedInLastStep() const;

  Scene* _scene;
  const std::uint64_t* _hierarchyEpoch;  // the scene's
  std::string _name;
  Node* _parent = nullptr;
  std::vector<std::unique_ptr<Node>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  Vec3 _localPosition{0};
  Quat _localRotation = kIdentity;
  Vec3 _localScale{1};
  std::uint64_t _stamp = 0;
  // The world transform as last worked out, current while the stamp and the parent are the same.
  mutable Mat4 _world{1};
  mutable Quat _worldRotation = kIdentity;
  mutable std::uint64_t _worldStamp = 0;
  mutable const Node* _worldParent = nullptr;
  // The scene's transform clock when the world transform was last found current (reparenting
  // moves the clock on too). `_worldStamp` is then the newest stamp on the way to the root.
  mutable std::uint64_t _worldCheckedAt = ~std::uint64_t{0};
  // ActiveInHierarchy as last worked out, current while the scene's hierarchy epoch is the same.
  mutable std::uint64_t _activeEpoch = 0;
  mutable bool _activeInHierarchy = false;
  // The local pose at the end of the step before `_movedStep`, relative to `_prevParent` (this
  // node itself: no earlier pose, as for a node created in that step).
  Vec3 _prevPosition{0};
  Quat _prevRotation = kIdentity;
  Vec3 _prevScale{1};
  const Node* _prevParent = this;
  std::int64_t _movedStep = 0;
  int _layer = 0;
  bool _active = true;
  bool _persistent = false;
  bool _destroyed = false;
  bool _changeNoted = false;
  // The physics world's records of the colliders on this node, linked through the records.
  PhysicsBody* _physicsBodies = nullptr;
  // This node or one below it has held a collider: the physics world's walks over what changed
  // pass by subtrees that never did. Once set it stays; a node that has it sets it on its new
  // ancestors when it moves under them.
  bool _physicsBelow = false;
};

inline bool Node::ActiveInHierarchy() const {
  const std::uint64_t epoch = *_hierarchyEpoch;
  if (_activeEpoch == epoch) return _activeInHierarchy;
  _activeInHierarchy = _active && !_destroyed && (!_parent || _parent->ActiveInHierarchy());
  _activeEpoch = epoch;
  return _activeInHierarchy;
}

inline bool Component::IsActiveAndEnabled() const { return IsAlive() && _enabled && _node->ActiveInHierarchy(); }

}  // namespace sky

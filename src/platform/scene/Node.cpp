#include "platform/scene/Node.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"

namespace sky {

Node::Node(Scene& scene, std::string name)
    : _scene(&scene), _hierarchyEpoch(&scene._hierarchyEpoch), _name(std::move(name)) {
  Touch();
  _movedStep = scene.GetEngine().time.FrameCount();
}

void Node::Remember() {
  const std::int64_t step = _scene->GetEngine().time.FrameCount();
  if (_movedStep == step) return;
  _movedStep = step;
  _prevPosition = _localPosition;
  _prevRotation = _localRotation;
  _prevScale = _localScale;
  _prevParent = _parent;
}

bool Node::MovedInLastStep() const {
  return _movedStep == _scene->GetEngine().time.FrameCount() && _prevParent == _parent;
}

Mat4 Node::InterpolatedLocalMatrix(float alpha) const {
  if (alpha >= 1 || !MovedInLastStep()) return LocalMatrix();
  Mat4 m = glm::mat4_cast(glm::slerp(_prevRotation, _localRotation, alpha));
  const Vec3 scale = glm::mix(_prevScale, _localScale, alpha);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(glm::mix(_prevPosition, _localPosition, alpha), 1.0f);
  return m;
}

Mat4 Node::InterpolatedLocalToWorld(float alpha) const {
  if (alpha >= 1) return LocalToWorld();
  const Mat4 local = InterpolatedLocalMatrix(alpha);
  return _parent ? _parent->InterpolatedLocalToWorld(alpha) * local : local;
}

void Node::InterpolatedWorldPose(float alpha, Vec3& position, Quat& rotation) const {
  if (alpha >= 1) {
    position = Position();
    rotation = Rotation();
    return;
  }
  const bool moved = MovedInLastStep();
  rotation = moved ? glm::slerp(_prevRotation, _localRotation, alpha) : _localRotation;
  for (const Node* n = _parent; n; n = n->_parent)
    rotation =
        (n->MovedInLastStep() ? glm::slerp(n->_prevRotation, n->_localRotation, alpha) : n->_localRotation) * rotation;
  position = Vec3(InterpolatedLocalToWorld(alpha)[3]);
}

void Node::Touch() {
  _stamp = ++_scene->_transformClock;
  NoteChange();
}

void Node::NoteChange() {
  if (_changeNoted || !_scene->_watchChanges) return;
  _changeNoted = true;
  _scene->_changedNodes.push_back(this);
}

std::uint64_t Node::TransformStamp() const {
  RefreshWorld();
  return _worldStamp;
}

// World matrices are asked for far more often than nodes move (physics, IK goals, drawing), so
// each node keeps its own and works it out again only after a change on its way to the root.
// The parent goes first, so its stamp is that of its whole way to the root: one walk up, not one
// per level.
void Node::RefreshWorld() const {
  if (_worldCheckedAt == _scene->_transformClock) return;  // nothing has moved since
  _worldCheckedAt = _scene->_transformClock;
  if (_parent) {
    _parent->RefreshWorld();
    const std::uint64_t stamp = std::max(_stamp, _parent->_worldStamp);
    if (stamp == _worldStamp && _parent == _worldParent) return;
    _world = _parent->_world * LocalMatrix();
    _worldRotation = _parent->_worldRotation * _localRotation;
    _worldStamp = stamp;
  } else {
    if (_stamp == _worldStamp && !_worldParent) return;
    _world = LocalMatrix();
    _worldRotation = _localRotation;
    _worldStamp = _stamp;
  }
  _worldParent = _parent;
}

Node::~Node() {
  // Children and components go first, while this node's memory is still whole.
  _children.clear();
  _components.clear();
  if (_changeNoted) {
    auto& list = _scene->_changedNodes;
    const auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }
}

void Node::SetName(std::string name) {
  _name = std::move(name);
  ++_scene->_structureVersion;
}

std::string Node::Path() const {
  if (!_parent) return _name;
  return _parent->Path() + "/" + _name;
}

void Node::SetActive(bool active) {
  if (_active == active) return;
  _active = active;
  ++_scene->_hierarchyEpoch;
  NoteChange();
  if (active && ActiveInHierarchy()) _scene->WakeSubtree(*this);
}

void Node::InitLayer(int layer) {
  _layer = layer;
  ++_scene->_layerVersion;
  NoteChange();
}

void Node::SetLayer(int layer) {
  if (_layer == layer) return;
  _layer = layer;
  ++_scene->_layerVersion;
  NoteChange();
  Trace& trace = _scene->GetEngine().trace;
  if (trace.Enabled()) trace.Emit("layer", {{"node", Path()}, {"layer", layer}});
}

Node* Node::Find(std::string_view path) const {
  const Node* cur = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Node* next = nullptr;
    for (const auto& c : cur->_children)
      if (c->IsAlive() && c->_name == head) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Node*>(cur);
}

bool Node::IsDescendantOf(const Node& other) const {
  for (const Node* n = _parent; n; n = n->_parent)
    if (n == &other) return true;
  return false;
}

void Node::SetParent(Node* parent, bool keepWorld) {
  if (parent == _parent) return;
  // A destroyed node is out of the hierarchy already; under a destroyed parent this node would be
  // freed with it at the end of the frame, unseen by the steps that must learn of its destruction.
  if (_destroyed || (parent && parent->_destroyed)) {
    Log::Error("Node.SetParent: \"" + _name + "\" cannot be parented " +
               (_destroyed ? "once destroyed" : "under the destroyed \"" + parent->_name + "\""));
    return;
  }
  if (parent == this || (parent && parent->IsDescendantOf(*this))) {
    Log::Error("Node.SetParent: \"" + _name + "\" cannot be parented under itself or its descendant");
    return;
  }
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  std::unique_ptr<Node> self = _scene->Detach(*this);
  Remember();  // the pose before belongs to the old parent: drawn as is this step
  _parent = parent;
  if (_physicsBelow)
    for (Node* n = parent; n && !n->_physicsBelow; n = n->_parent) n->_physicsBelow = true;
  ++_scene->_hierarchyEpoch;
  ++_scene->_structureVersion;
  Touch();
  if (parent) {
    parent->_children.push_back(std::move(self));
    _persistent = false;
  } else {
    _scene->_roots.push_back(std::move(self));
  }
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
  }
  if (parent && ActiveInHierarchy()) _scene->WakeSubtree(*this);
}

Mat4 Node::LocalMatrix() const {
  Mat4 m = glm::mat4_cast(_localRotation);
  m[0] *= _localScale.x;
  m[1] *= _localScale.y;
  m[2] *= _localScale.z;
  m[3] = Vec4(_localPosition, 1.0f);
  return m;
}

Mat4 Node::LocalToWorld() const {
  RefreshWorld();
  return _world;
}

Vec3 Node::Position() const {
  if (!_parent) return _localPosition;
  _parent->RefreshWorld();
  return Vec3(_parent->_world * Vec4(_localPosition, 1.0f));
}

void Node::SetPosition(const Vec3& world) {
  Remember();
  _localPosition = _parent ? Vec3(glm::inverse(_parent->LocalToWorld()) * Vec4(world, 1.0f)) : world;
  Touch();
}

Quat Node::Rotation() const {
  if (!_parent) return _localRotation;
  RefreshWorld();
  return _worldRotation;
}

void Node::SetRotation(const Quat& world) {
  Remember();
  _localRotation = glm::normalize(_parent ? glm::inverse(_parent->Rotation()) * world : world);
  Touch();
}

Vec3 Node::TransformPoint(const Vec3& local) const { return Vec3(LocalToWorld() * Vec4(local, 1.0f)); }

Vec3 Node::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(LocalToWorld()) * Vec4(world, 1.0f));
}

void Node::Rotate(const Vec3& eulerDeg) {
  // A spinning node turns by the same angles every step of a steady frame rate: the turn is
  // worked out (three sines and cosines) only when they differ from the last ones.
  thread_local bool known = false;
  thread_local Vec3 lastAngles{0};
  thread_local Quat lastTurn = kIdentity;
  // Bit for bit, so that -0 and 0 (which may turn out differently) count as different.
  if (!known || std::memcmp(&eulerDeg, &lastAngles, sizeof lastAngles) != 0) {
    known = true;
    lastAngles = eulerDeg;
    lastTurn = EulerToQuat(eulerDeg);
  }
  SetLocalRotation(_localRotation * lastTurn);
}

void Node::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
  const Quat q = AngleAxis(degrees, axis);
  SetPosition(point + q * (Position() - point));
  SetRotation(q * Rotation());
}

void Node::DontDestroyOnLoad() {
  if (_parent) SetParent(nullptr, true);
  _persistent = true;
}

void Node::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c._node = this;
  _components.push_back(std::move(component));
  _scene->Register(c);
}

}  // namespace sky

#include "platform/scene/Scene.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace sky {

Scene::Scene(Engine& engine) : _engine(engine) {}

Scene::~Scene() { Clear(); }

Node& Scene::CreateNode(std::string name, Node* parent) {
  auto node = std::unique_ptr<Node>(new Node(*this, std::move(name)));
  Node& ref = *node;
  ref._parent = parent;
  ++_structureVersion;
  // Made under a destroyed node: destroyed with it, so that it and its components read absent.
  if (parent && parent->_destroyed) {
    ref._destroyed = true;
    ref.Object::MarkDestroyed();
  }
  if (parent)
    parent->_children.push_back(std::move(node));
  else
    _roots.push_back(std::move(node));
  return ref;
}

Node* Scene::Find(std::string_view path) const {
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (const auto& r : _roots) {
    if (!r->IsAlive() || r->Name() != head) continue;
    if (slash == std::string_view::npos) return r.get();
    if (Node* n = r->Find(path.substr(slash + 1))) return n;
  }
  return nullptr;
}

Scene::BuildScope::BuildScope(Scene& scene) : _scene(scene) { ++_scene._buildDepth; }

Scene::BuildScope::~BuildScope() {
  if (--_scene._buildDepth > 0) return;
  std::vector<Component*> pending;
  pending.swap(_scene._deferredAwake);
  for (Component* c : pending)
    if (c->IsAlive() && c->GetNode().ActiveInHierarchy()) _scene.Wake(*c);
}

void Scene::Register(Component& c) {
  _components.push_back(&c);
  ++_componentsVersion;
  if (c.GetNode()._destroyed) {
    MarkDestroyed(c);  // never woken, dropped at the end of the frame with its node
    return;
  }
  if (_buildDepth > 0)
    _deferredAwake.push_back(&c);
  else if (c.GetNode().ActiveInHierarchy())
    Wake(c);
}

void Scene::Wake(Component& c) {
  if (c._awoken || !c.IsAlive()) return;
  c._awoken = true;
  ++_startChances;
  c.Awake();
}

void Scene::WakeSubtree(Node& n) {
  if (_buildDepth > 0 || !n.ActiveInHierarchy()) return;
  // Components added by a creation step are woken by their own AddComponent call.
  for (std::size_t i = 0; i < n._components.size(); ++i) Wake(*n._components[i]);
  for (std::size_t i = 0; i < n._children.size(); ++i) WakeSubtree(*n._children[i]);
}

void Scene::MarkDestroyed(Component& c) {
  if (c._destroyed) return;
  c._destroyed = true;
  _needsCompaction = true;
  if (c._awoken) c.OnDestroy();
  c.Object::MarkDestroyed();
}

void Scene::MarkDestroyed(Node& n) {
  if (n._destroyed) return;
  n._destroyed = true;
  ++_hierarchyEpoch;
  ++_structureVersion;
  for (std::size_t i = 0; i < n._components.size(); ++i) MarkDestroyed(*n._components[i]);
  for (std::size_t i = 0; i < n._children.size(); ++i) MarkDestroyed(*n._children[i]);
  n.Object::MarkDestroyed();
}

std::unique_ptr<Node> Scene::Detach(Node& node) {
  auto& list = node._parent ? node._parent->_children : _roots;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &node; });
  if (it == list.end()) return nullptr;
  std::unique_ptr<Node> owned = std::move(*it);
  list.erase(it);
  return owned;
}

void Scene::Destroy(Node& node) {
  if (node._destroyed) return;
  MarkDestroyed(node);
  // Out of the hierarchy at once, so nothing walks into it; freed at the end of the frame.
  if (std::unique_ptr<Node> owned = Detach(node)) {
    owned->_parent = nullptr;
    ++_hierarchyEpoch;
    _graveyard.push_back(std::move(owned));
  }
}

void Scene::Destroy(Component& component) {
  if (component._destroyed) return;
  MarkDestroyed(component);
  auto& list = component._node->_components;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &component; });
  if (it != list.end()) {
    _componentGraveyard.push_back(std::move(*it));
    list.erase(it);
  }
}

void Scene::RefreshRunLists() {
  if (_runListsAt == _componentsVersion) return;
  _unstarted.clear();
  _updaters.clear();
  _lateUpdaters.clear();
  for (Component* c : _components) {
    if (!c->_started) _unstarted.push_back(c);
    if (c->_runsUpdate) _updaters.push_back(c);
    if (c->_runsLateUpdate) _lateUpdaters.push_back(c);
  }
  _runListsAt = _componentsVersion;
}

// Each pass walks the components that can take its step, in creation order, as they stood when
// it began: one added during the pass waits for the next frame, as it would in the full list.
void Scene::RunStarts() {
  RefreshRunLists();
  // Nothing has changed since a pass that started nothing: the components waiting are still
  // asleep, disabled or inactive.
  const std::uint64_t chances = _startChances + _hierarchyEpoch;
  if (chances == _startsCheckedAt && _runListsAt == _startsCheckedLists) return;
  const std::size_t n = _unstarted.size();
  bool started = false;
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = _unstarted[i];
    if (c->_started || !c->_awoken || !c->IsActiveAndEnabled()) continue;
    c->_started = true;
    started = true;
    c->Start();
  }
  // The started leave the list; one added meanwhile has changed the version and rebuilds it.
  if (started) std::erase_if(_unstarted, [](Component* c) { return c->_started; });
  _startsCheckedAt = started ? ~std::uint64_t{0} : chances;
  _startsCheckedLists = _runListsAt;
}

void Scene::RunUpdates() {
  RefreshRunLists();
  const std::size_t n = _updaters.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = _updaters[i];
    if (c->_started && c->IsActiveAndEnabled()) c->Update();
  }
}

void Scene::RunLateUpdates() {
  RefreshRunLists();
  const std::size_t n = _lateUpdaters.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = _lateUpdaters[i];
    if (c->_started && c->IsActiveAndEnabled()) c->LateUpdate();
  }
}

void Scene::BroadcastApplicationPause(bool paused) {
  const std::size_t n = _components.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = _components[i];
    if (c->_awoken && c->IsActiveAndEnabled()) c->OnApplicationPause(paused);
  }
}

void Scene::FreeDestroyed() {
  if (_needsCompaction) {
    // Every type index drops the same components, keeping its order and how far it has looked.
    for (TypeIndex& index : _typeIndex) {
      if (index.epoch != _componentsEpoch) continue;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < index.scanned; ++i) kept += !_components[i]->_destroyed;
      index.scanned = kept;
      std::erase_if(index.items, [](const TypedComponent& e) { return e.component->_destroyed; });
    }
    std::erase_if(_components, [](Component* c) { return c->_destroyed; });
    ++_componentsVersion;
    std::erase_if(_deferredAwake, [](Component* c) { return c->_destroyed; });
    _needsCompaction = false;
  }
  // Freeing can run destructors that destroy more; loop until quiet.
  while (!_graveyard.empty() || !_componentGraveyard.empty()) {
    auto nodes = std::move(_graveyard);
    auto comps = std::move(_componentGraveyard);
    _graveyard.clear();
    _componentGraveyard.clear();
  }
}

bool Scene::LoadNow(const std::string& name) {
  std::vector<Node*> doomed;
  for (const auto& r : _roots)
    if (!r->_persistent) doomed.push_back(r.get());
  for (Node* n : doomed) Destroy(*n);
  FreeDestroyed();
  _name = name;
  if (!_loader) {
    Log::Error("Scene.Load: no scene loader for \"" + name + "\"");
    return false;
  }
  BuildScope scope(*this);
  return _loader(*this, name);
}

bool Scene::PerformPendingLoad() {
  if (_pendingLoad.empty()) return true;
  std::string name = std::move(_pendingLoad);
  _pendingLoad.clear();
  return LoadNow(name);
}

void Scene::TakeChangedNodes(std::vector<Node*>& out) {
  out.clear();
  out.swap(_changedNodes);
  for (Node* n : out) n->_changeNoted = false;
}

void Scene::Clear() {
  std::vector<Node*> all;
  for (const auto& r : _roots) all.push_back(r.get());
  for (Node* n : all) Destroy(*n);
  FreeDestroyed();
  _components.clear();
  ++_componentsVersion;
  ++_componentsEpoch;
}

}  // namespace sky

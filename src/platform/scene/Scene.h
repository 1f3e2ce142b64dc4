#pragma once
// The scene: root nodes, the components in creation order, destruction at the end of the frame
// and scene loading by name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Node.h"

namespace sky {

class Engine;

class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& GetEngine() const { return _engine; }
  const std::string& Name() const { return _name; }

  /// A new node under `parent` (nullptr: a root).
  Node& CreateNode(std::string name, Node* parent = nullptr);
  const std::vector<std::unique_ptr<Node>>& Roots() const { return _roots; }
  /// The node at a '/'-separated path from the roots, or nullptr.
  Node* Find(std::string_view path) const;
  /// Moves on whenever what Find can return may have changed: a node made, renamed, re-parented
  /// or destroyed.
  std::uint64_t StructureVersion() const { return _structureVersion; }
  /// Moves on whenever a component is added, and when destroyed ones are dropped at the end of
  /// the frame (their memory lasts until then).
  std::uint64_t ComponentsVersion() const { return _componentsVersion; }
  /// Moves on whenever a node's layer is set.
  std::uint64_t LayerVersion() const { return _layerVersion; }

  /// Marks a node and its subtree destroyed at once (refs read absent, no further steps run,
  /// OnDestroy runs now) and frees it at the end of the frame.
  void Destroy(Node& node);
  void Destroy(Component& component);

  /// While held, creation steps are deferred, so a whole loaded scene or spawned subtree is built
  /// before any creation step runs. Nests.
  class BuildScope {
   public:
    explicit BuildScope(Scene& scene);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Scene& _scene;
  };

  /// The first active and enabled component of type T (in creation order).
  template <class T>
  T* FindObjectOfType() const {
    for (const TypedComponent& e : OfType<T>())
      if (e.component->IsActiveAndEnabled()) return static_cast<T*>(e.typed);
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    FindObjectsOfType(out);
    return out;
  }
  /// The same into `out` (cleared first), so a caller every frame can keep its storage.
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out) const {
    out.clear();
    for (const TypedComponent& e : OfType<T>())
      if (e.component->IsActiveAndEnabled()) out.push_back(static_cast<T*>(e.typed));
  }
  /// Every component of type T the scene holds, active or not, in creation order (the destroyed
  /// ones until the end of the frame, when they are dropped).
  template <class T>
  void AllOfType(std::vector<T*>& out) const {
    out.clear();
    for (const TypedComponent& e : OfType<T>()) out.push_back(static_cast<T*>(e.typed));
  }
  /// Live components, in creation order.
  const std::vector<Component*>& AllComponents() const { return _components; }

  // Frame steps, called by the engine.
  void RunStarts();
  void RunUpdates();
  void RunLateUpdates();
  void BroadcastApplicationPause(bool paused);
  void FreeDestroyed();

  /// Builds the named scene into this one (data layer); returns false with an error logged.
  using Loader = std::function<bool(Scene&, const std::string& name)>;
  void SetLoader(Loader loader) { _loader = std::move(loader); }
  /// Requests a load at the end of the frame: every non-persistent node is destroyed first.
  void RequestLoad(std::string name) { _pendingLoad = std::move(name); }
  /// Loads now (boot, tests).
  bool LoadNow(const std::string& name);
  /// Performs a requested load; returns false if the load failed.
  bool PerformPendingLoad();
  /// Destroys every node, persistent ones too.
  void Clear();

  /// From now on, nodes whose transform, parent, active flag or layer changes, or one of whose
  /// components is enabled or disabled, are listed (once each) until TakeChangedNodes. A change
  /// on a node stands for its whole subtree. The physics world uses it to leave resting volumes
  /// alone.
  void WatchChanges() { _watchChanges = true; }
  /// Moves the listed nodes into `out` (cleared first) and starts a new list.
  void TakeChangedNodes(std::vector<Node*>& out);

 private:
  friend class Node;
  friend class Component;
  void Register(Component& c);
  void Wake(Component& c);
  void WakeSubtree(Node& n);
  void MarkDestroyed(Node& n);
  void MarkDestroyed(Component& c);
  std::unique_ptr<Node> Detach(Node& node);

  // Components of one type, in creation order, as last found: the searches by type above run
  // every frame, and a dynamic_cast over every component compares type names. Brought up to date
  // when the list of components changes: components added since are cast as they come, and those
  // dropped at the end of a frame are dropped from every index too (see FreeDestroyed), so a
  // scene that spawns and frees things every frame casts only what is new.
  struct TypedComponent {
    Component* component;
    void* typed;  // the same object as a T*
  };
  struct TypeIndex {
    std::uint64_t builtAt = ~std::uint64_t{0};
    std::uint64_t epoch = ~std::uint64_t{0};  // of _componentsEpoch: items and scanned hold for it
    std::size_t scanned = 0;                  // the first `scanned` of `_components` are in `items`
    std::vector<TypedComponent> items;
  };
  static std::size_t NextTypeSlot() {
    static std::atomic<std::size_t> next{0};
    return next++;
  }
  template <class T>
  static std::size_t TypeSlot() {
    static const std::size_t slot = NextTypeSlot();
    return slot;
  }
  template <class T>
  const std::vector<TypedComponent>& OfType() const {
    const std::size_t slot = TypeSlot<T>();
    if (slot >= _typeIndex.size()) _typeIndex.resize(slot + 1);
    TypeIndex& index = _typeIndex[slot];
    if (index.builtAt != _componentsVersion) {
      if (index.epoch != _componentsEpoch) {
        index.items.clear();
        index.scanned = 0;
        index.epoch = _componentsEpoch;
      }
      for (std::size_t i = index.scanned; i < _components.size(); ++i)
        if (T* t = ComponentCast<T>(_components[i])) index.items.push_back({_components[i], t});
      index.scanned = _components.size();
      index.builtAt = _componentsVersion;
    }
    return index.items;
  }

  Engine& _engine;
  std::string _name;
  std::vector<std::unique_ptr<Node>> _roots;
  std::vector<Component*> _components;
  std::vector<Component*> _deferredAwake;
  std::vector<std::unique_ptr<Node>> _graveyard;
  std::vector<std::unique_ptr<Component>> _componentGraveyard;
  int _buildDepth = 0;
  bool _needsCompaction = false;
  // Hands out node transform stamps: every transform change takes the next value.
  std::uint64_t _transformClock = 0;
  // Moves on whenever a node's active flag, parent or destruction changes, which is what a node's
  // ActiveInHierarchy depends on: a node keeps its answer until then.
  std::uint64_t _hierarchyEpoch = 1;
  std::uint64_t _structureVersion = 0;
  std::vector<Node*> _changedNodes;
  bool _watchChanges = false;
  // Changes whenever `_components` does.
  std::uint64_t _componentsVersion = 0;
  // Moves on when `_components` is emptied: the type indexes start again.
  std::uint64_t _componentsEpoch = 0;
  std::uint64_t _layerVersion = 0;
  // The components each frame pass can step, in creation order, as of `_runListsAt`.
  void RefreshRunLists();
  std::vector<Component*> _unstarted, _updaters, _lateUpdaters;
  std::uint64_t _runListsAt = ~std::uint64_t{0};
  // Moves on whenever a component may have become ready to start (woken, enabled, or a node
  // activated, re-parented or destroyed); with it, the lists and no start in the last pass
  // unchanged, a pass would start nothing.
  std::uint64_t _startChances = 0;
  std::uint64_t _startsCheckedAt = ~std::uint64_t{0};  // of `_startChances + _hierarchyEpoch`
  std::uint64_t _startsCheckedLists = ~std::uint64_t{0};
  mutable std::vector<TypeIndex> _typeIndex;
  Loader _loader;
  std::string _pendingLoad;
};

}  // namespace sky

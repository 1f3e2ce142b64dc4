#pragma once
// The scene: root nodes, the components in creation order, destruction at the end of the frame
// and scene loading by name.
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
    for (Component* c : _components)
      if (c->IsActiveAndEnabled())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (Component* c : _components)
      if (c->IsActiveAndEnabled())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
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

 private:
  friend class Node;
  void Register(Component& c);
  void Wake(Component& c);
  void WakeSubtree(Node& n);
  void MarkDestroyed(Node& n);
  void MarkDestroyed(Component& c);
  std::unique_ptr<Node> Detach(Node& node);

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
  Loader _loader;
  std::string _pendingLoad;
};

}  // namespace sky

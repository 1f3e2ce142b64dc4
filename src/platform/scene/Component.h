#pragma once
// Components: behaviour attached to a node, with the engine's steps.
#include <string>
#include <string_view>

#include "platform/scene/Object.h"

namespace sky {

class Node;
class Scene;
class Engine;
class Collider;
class Routine;
struct RoutineHandle;

class Component : public Object {
 public:
  ~Component() override = default;

  /// Creation step: once, when the component first exists on an active node.
  virtual void Awake() {}
  /// First-frame step: at the start of the frame after creation (step 3).
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}

  Node& GetNode() const { return *_node; }
  Scene& GetScene() const;
  Engine& GetEngine() const;
  /// The registered type name, or "" if the type was never registered.
  std::string_view TypeName() const;

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled) { _enabled = enabled; }
  /// Enabled, alive, and its node active in the hierarchy.
  bool IsActiveAndEnabled() const;
  bool HasStarted() const { return _started; }
  bool HasAwoken() const { return _awoken; }

  /// Starts a waiting routine owned by this component; it runs at once up to its first wait.
  RoutineHandle StartRoutine(Routine&& routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();
  /// Calls this component's operation `name` after `seconds` of game time.
  void Invoke(std::string_view name, float seconds);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();

 private:
  friend class Node;
  friend class Scene;
  Node* _node = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _destroyed = false;
};

}  // namespace sky

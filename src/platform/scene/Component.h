#pragma once
// Components: behaviour attached to a node, with the engine's steps.
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/Object.h"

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
  void SetEnabled(bool enabled);
  /// Enabled, alive, and its node active in the hierarchy (defined with Node, inline: every
  /// step of every component asks).
  inline bool IsActiveAndEnabled() const;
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

  /// Notes which per-frame steps T defines, so the scene's passes skip a component whose Update
  /// or LateUpdate is the empty one of this base. Node::AddComponent<T> and the registry's
  /// factories call it; a component added any other way runs every step.
  template <class T>
  static void NoteSteps(T& component) {
    static_assert(std::is_base_of_v<Component, T>);
    Component& c = component;
    c._runsUpdate = DefinesUpdate<T>();
    c._runsLateUpdate = DefinesLateUpdate<T>();
  }

 private:
  // Inherited unchanged from here, a step's address has this class's member type. An override
  // counts as defined, and so does an overload set or a hidden step, whose address cannot be
  // taken here.
  template <class T>
  static constexpr bool DefinesUpdate() {
    if constexpr (requires { &T::Update; })
      return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    else
      return true;
  }
  template <class T>
  static constexpr bool DefinesLateUpdate() {
    if constexpr (requires { &T::LateUpdate; })
      return !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    else
      return true;
  }

 private:
  friend class Node;
  friend class Scene;
  Node* _node = nullptr;
  bool _enabled = true;
  bool _runsUpdate = true;
  bool _runsLateUpdate = true;
  bool _awoken = false;
  bool _started = false;
  bool _destroyed = false;
};

/// The text form of a component in log lines: "NodeName (TypeName)".
std::string ComponentText(const Component& component);

}  // namespace sky

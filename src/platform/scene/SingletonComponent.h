#pragma once
// The generic base of one-per-scene components that are found on demand: `Instance` is the
// registered component, or the first active one of type T that a search of the scene finds. A
// component made while another is `Instance` destroys its own node at creation (CheckInstance,
// which the derived type calls from its Awake).
#include <cxxabi.h>

#include <cstdlib>
#include <string>

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"

namespace sky {

/// The name of type T without its namespace ("IAdManager").
template <class T>
std::string SingletonTypeName() {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(T).name();
  std::free(demangled);
  if (const std::size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

template <class T>
class SingletonComponent : public Component {
 public:
  /// The registered instance, searched for when absent or destroyed; nullptr, with a warning
  /// line, when the scene holds none.
  static T* Instance() {
    if (!_instance)
      if (Engine* engine = Engine::TryCurrent())
        if (T* found = engine->scene.template FindObjectOfType<T>()) _instance = Ref<T>(found);
    if (!_instance) Log::Warning(SingletonTypeName<T>() + "is nothing");
    return _instance.Get();
  }

 protected:
  /// Keeps this component if it is `Instance`; otherwise destroys its node, with an info line.
  void CheckInstance() {
    T* instance = Instance();
    if (instance == static_cast<T*>(this)) return;
    GetScene().Destroy(GetNode());
    Log::Info(
        SingletonTypeName<T>() +
        " は既に他のSceneNodeにアタッチされているため、コンポーネントを破棄しました. アタッチされているSceneNodeは " +
        (instance ? instance->GetNode().Name() : std::string()) + " です.");
  }

 private:
  static inline Ref<T> _instance;
};

}  // namespace sky

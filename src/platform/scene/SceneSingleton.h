#pragma once
// The one-per-scene pattern: a static `Singleton` set when the component is created; a newcomer
// that finds a live one destroys its own node. A destroyed instance reads as absent, so after a
// scene load the next instance registers.
//
//   class StageGemCounter : public Component, public SceneSingleton<StageGemCounter> {
//     void Awake() override { if (!ClaimSingleton(*this)) return; ... }
//   };
#include "platform/core/Object.h"
#include "platform/scene/Scene.h"

namespace sky {

template <class T>
class SceneSingleton {
 public:
  static inline Ref<T> Singleton;

 protected:
  /// Registers `self`, or destroys its node and returns false if a live instance exists.
  static bool ClaimSingleton(T& self) {
    if (Singleton && Singleton.Get() != &self) {
      self.GetScene().Destroy(self.GetNode());
      return false;
    }
    Singleton = Ref<T>(self);
    return true;
  }
};

}  // namespace sky

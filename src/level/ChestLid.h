#pragma once
// Swings a chest's lid open or shut to follow the chest's animator ("Open" / "Close"), since the
// animator itself only poses humanoid rigs.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class Animator;

class ChestLid : public Component {
 public:
  static void Describe(TypeBuilder<ChestLid>& t);

  void Awake() override;
  void Update() override;

  // Authored fields (scene data).
  Ref<Animator> _chest;
  /// The turn from the authored (shut) pose to fully open; +x lifts a lid hinged at its back
  /// (+z) edge whose front faces -z.
  Vec3 _openEuler{110, 0, 0};
  /// Degrees per second.
  float _swingSpeed = 360;

 private:
  Quat _shut = kIdentity;
};

}  // namespace sky

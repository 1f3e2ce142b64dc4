#pragma once
// The per-engine animation service: steps every live animator at the animation stage of the
// frame, in creation order.
#include <cstddef>
#include <vector>

#include "platform/core/Object.h"
#include "platform/scene/Engine.h"

namespace sky {

class Animator;

class AnimationSystem : public Service {
 public:
  explicit AnimationSystem(Engine& engine);

  /// Called by an animator's creation step.
  void Add(Animator& animator);
  /// Advances every live animator whose node is active and which is enabled by `dt` seconds.
  void Step(float dt);
  /// Animators still alive (active or not).
  std::size_t Count() const;

  /// For a run in which nothing will ever look at a figure's limbs (the headless driver with no
  /// screenshot to draw): the IK pass is left out, handlers are not called and goals stay
  /// cleared, so a pose read then is the animation's own. Nothing the game decides reads a pose.
  void SetLimbsUnseen(bool unseen) { _limbsUnseen = unseen; }
  bool LimbsUnseen() const { return _limbsUnseen; }

 private:
  std::vector<Ref<Animator>> _animators;
  bool _limbsUnseen = false;
};

}  // namespace sky

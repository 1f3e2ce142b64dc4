#pragma once
// The animation test scene: shows every state of both state sets, the IK grips, a particle
// burst, a sound and a tween, headless (`skychain sim --scene AnimTest --trace -`).
#include <string>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/tween/Sequence.h"

namespace sky {

class Scene;

/// Pins the hands of a figure to two grips and its feet to two foot points, the way a hanging
/// human does: feet fully, hands at 0.6 with the elbows bent forward and out.
class GripIK : public Component, public IAnimatorIK {
 public:
  static void Describe(TypeBuilder<GripIK>& t);
  void OnAnimatorIK(Animator& animator) override;

  Ref<Node> _left, _right;
  Ref<Node> _leftFoot, _rightFoot;
  bool _handIK = true;
  bool _footIK = true;
  /// Hand rotation while gripping (Euler degrees); the right hand mirrors the z angle.
  Vec3 _hangEuler{0, 0, 180};
};

/// Requests the states of `_states` in turn, `_interval` seconds apart, forever: a cross-fade
/// of `_fade`, or an immediate switch for states listed in `_immediate`. "FLIP" runs with root
/// motion and IK off, and the figure goes back to where it started afterwards. Each request
/// bursts `_burst` and plays `_sound`; each full round tilts `_tiltTarget` back and forth.
class AnimStateCycler : public Component {
 public:
  static void Describe(TypeBuilder<AnimStateCycler>& t);
  void Start() override;

  Ref<Animator> _animator;
  Ref<GripIK> _ik;
  std::vector<std::string> _states;
  std::vector<std::string> _immediate;
  /// States in which the figure hangs by its hands (IK on).
  std::vector<std::string> _hanging;
  float _interval = 1.5f;
  float _fade = 0.1f;
  Ref<ParticleSystem> _burst;
  Ref<AudioSource> _sound;
  Ref<Node> _tiltTarget;

 private:
  Routine Cycle();
  void Request(const std::string& state);
  bool Listed(const std::vector<std::string>& list, const std::string& state) const;

  Vec3 _homePosition{0};
  Quat _homeRotation = kIdentity;
  Sequence _tilt;
};

/// Builds the test scene into `scene` (under a root node "AnimTest").
void BuildAnimTestScene(Scene& scene);

}  // namespace sky

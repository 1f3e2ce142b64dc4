/*
 * Builds a small scene in which a human on a bar and an enemy beside it step through their lists
 * of animation states without end. Each cycler's routine hands one state name at a time to
 * Request, which sets root motion and the grip flags before it starts the state, then fires the
 * burst and the sound. GripIK reads those flags and the current positions of the grip and foot
 * nodes in its IK callback, so the hand targets move with the bar when the cycler tilts it.
 */
#include "tools/AnimTestScene.h"

#include <algorithm>

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace sky {

void GripIK::Describe(TypeBuilder<GripIK>& t) {
  t.Field("_left", &GripIK::_left)
      .Field("_right", &GripIK::_right)
      .Field("_leftFoot", &GripIK::_leftFoot)
      .Field("_rightFoot", &GripIK::_rightFoot)
      .Field("_handIK", &GripIK::_handIK)
      .Field("_footIK", &GripIK::_footIK)
      .Field("_hangEuler", &GripIK::_hangEuler);
}

void GripIK::OnAnimatorIK(Animator& a) {
  if (_footIK && _leftFoot && _rightFoot) {
    for (auto [goal, point] :
         {std::pair{IKGoal::LeftFoot, _leftFoot.Get()}, std::pair{IKGoal::RightFoot, _rightFoot.Get()}}) {
      a.SetIKPositionWeight(goal, 1);
      a.SetIKRotationWeight(goal, 1);
      a.SetIKPosition(goal, point->Position());
      a.SetIKRotation(goal, point->Rotation());
    }
  }
  if (_handIK && _left && _right) {
    a.SetIKPositionWeight(IKGoal::LeftHand, 0.6f);
    a.SetIKRotationWeight(IKGoal::LeftHand, 0.6f);
    a.SetIKPositionWeight(IKGoal::RightHand, 0.6f);
    a.SetIKRotationWeight(IKGoal::RightHand, 0.6f);
    // The offsets are added along the world axes and do not turn with the grip. With the grips at
    // x -0.2 and 0.2 on a level bar at height 4, the hands aim for x -0.225 and 0.225 at height
    // 4.1.
    a.SetIKPosition(IKGoal::LeftHand, _left->Position() + Vec3(-0.025f, 0.1f, 0));
    a.SetIKPosition(IKGoal::RightHand, _right->Position() + Vec3(0.025f, 0.1f, 0));
    a.SetIKHintPositionWeight(IKHint::LeftElbow, 1);
    a.SetIKHintPositionWeight(IKHint::RightElbow, 1);
    a.SetIKRotation(IKGoal::LeftHand, EulerToQuat(_hangEuler));
    a.SetIKRotation(IKGoal::RightHand, EulerToQuat({_hangEuler.x, _hangEuler.y, -_hangEuler.z}));
    // The hints lie a full unit below the grips, 0.5 forward and 0.2 outward: for the left grip at
    // x -0.2, the elbow is drawn toward x -0.4.
    a.SetIKHintPosition(IKHint::LeftElbow, _left->Position() + Vec3(-0.2f, -1, 0.5f));
    a.SetIKHintPosition(IKHint::RightElbow, _right->Position() + Vec3(0.2f, -1, 0.5f));
  }
}

void AnimStateCycler::Describe(TypeBuilder<AnimStateCycler>& t) {
  t.Field("_animator", &AnimStateCycler::_animator)
      .Field("_ik", &AnimStateCycler::_ik)
      .Field("_states", &AnimStateCycler::_states)
      .Field("_immediate", &AnimStateCycler::_immediate)
      .Field("_hanging", &AnimStateCycler::_hanging)
      .Field("_interval", &AnimStateCycler::_interval, Range(0, 3600))
      .Field("_fade", &AnimStateCycler::_fade, Range(0, 60))
      .Field("_burst", &AnimStateCycler::_burst)
      .Field("_sound", &AnimStateCycler::_sound)
      .Field("_tiltTarget", &AnimStateCycler::_tiltTarget);
}

void AnimStateCycler::Start() {
  // Cycle indexes _states and takes a remainder by its size, so an empty list must never reach it.
  if (!_animator || _states.empty()) return;
  Node& n = _animator->GetNode();
  // The home pose has to be taken before the first request, since a flip's root motion moves this
  // node.
  _homePosition = n.LocalPosition();
  _homeRotation = n.LocalRotation();
  StartRoutine(Cycle());
}

bool AnimStateCycler::Listed(const std::vector<std::string>& list, const std::string& state) const {
  return std::find(list.begin(), list.end(), state) != list.end();
}

Routine AnimStateCycler::Cycle() {
  for (std::size_t i = 0;; i = (i + 1) % _states.size()) {
    // Checked again after each wait, because the figure may have been destroyed meanwhile; the
    // routine then ends for good.
    if (!_animator) co_return;
    if (i == 0 && _tiltTarget) {
      // The tilt lasts 0.9 s. A round can be shorter, for instance one state with an interval of
      // 0.5 s, so the previous tilt is stopped before the next begins.
      _tilt.Kill();
      _tilt = Sequence::Create(GetEngine());
      _tilt.Append(Tween::LocalRotate(*_tiltTarget, {45, 0, 0}, 0.3f).SetEase(Ease::OutCubic))
          .Append(Tween::LocalRotate(*_tiltTarget, {0, 0, 0}, 0.6f).SetEase(Ease::InOutCubic));
    }
    Request(_states[i]);
    co_await WaitForSeconds{_interval};
  }
}

void AnimStateCycler::Request(const std::string& state) {
  Animator& a = *_animator;
  const bool flip = state == "FLIP";
  // Root motion being on serves as the record that the last state was a flip. Several flips in a
  // row therefore run on from one another, and the pose is restored only by the next different
  // state.
  if (!flip && a.ApplyRootMotion()) {
    // Back where the figure hung before the flip carried it off.
    a.SetApplyRootMotion(false);
    // Local values, so the figure returns to its place under its parent even if the bar is tilted
    // at that moment.
    a.GetNode().SetLocalPosition(_homePosition);
    a.GetNode().SetLocalRotation(_homeRotation);
  }
  if (_ik) _ik->_handIK = _ik->_footIK = Listed(_hanging, state);
  if (flip) a.SetApplyRootMotion(true);
  if (Listed(_immediate, state)) {
    if (state == "DANCE") a.Update(0.1f);  // as a human's Dance does
    a.Play(state);
  } else {
    a.CrossFade(state, _fade);
  }
  if (_burst) {
    // The burst has a node of its own, apart from the figure, so it is moved to the head before
    // the particles are emitted.
    _burst->GetNode().SetPosition(a.BonePosition(HumanBone::Head));
    _burst->Emit(5);
  }
  if (_sound) _sound->Play();
}

void BuildAnimTestScene(Scene& scene) {
  Scene::BuildScope build(scene);
  Node& root = scene.CreateNode("AnimTest");

  // A bar to hang from, its two grips 0.4 m apart.
  Node& bar = scene.CreateNode("Bar", &root);
  bar.SetLocalPosition({0, 4, 0});
  Node& gripL = scene.CreateNode("GripL", &bar);
  gripL.SetLocalPosition({-0.2f, 0, 0});
  Node& gripR = scene.CreateNode("GripR", &bar);
  gripR.SetLocalPosition({0.2f, 0, 0});

  // A shared burst and sound, like the gem effect.
  Node& fxNode = scene.CreateNode("Burst", &root);
  auto& burst = fxNode.AddComponent<ParticleSystem>();
  burst._startLifetime = 0.6f;
  burst._startSpeed = 3;
  burst._spread = 60;
  burst._startColor = {1.0f, 0.85f, 0.2f, 1};
  burst._endColor = {1.0f, 0.5f, 0.1f, 0};
  auto& pop = fxNode.AddComponent<AudioSource>();
  pop._clip = "pop";

  // The human hangs from the bar: wrists 0.1 above the grips, which the arms reach straight up.
  Node& human = scene.CreateNode("Human", &bar);
  // The 0.1 here matches the height GripIK adds to its hand targets; change both together, or the
  // arms no longer reach straight up.
  human.SetLocalPosition({0, 0.1f - HumanRig::kWristReach, 0});
  Node& leftFoot = scene.CreateNode("LeftFootPoint", &human);
  // The foot points are children of the human, so foot IK holds the feet in place relative to the
  // body, not to the world.
  leftFoot.SetLocalPosition(HumanRig::kLeftFootPoint);
  Node& rightFoot = scene.CreateNode("RightFootPoint", &human);
  rightFoot.SetLocalPosition(HumanRig::kRightFootPoint);
  auto& humanAnim = human.AddComponent<Animator>();
  auto& grip = human.AddComponent<GripIK>();
  grip._left = Ref<Node>(&gripL);
  grip._right = Ref<Node>(&gripR);
  grip._leftFoot = Ref<Node>(&leftFoot);
  grip._rightFoot = Ref<Node>(&rightFoot);
  auto& cycle = human.AddComponent<AnimStateCycler>();
  cycle._animator = Ref<Animator>(&humanAnim);
  cycle._ik = Ref<GripIK>(&grip);
  // DANCE follows FLIP, so each round also exercises the return to the home pose.
  cycle._states = {"HANG_IDLE_MOVER", "HANG_IDLE", "MOVE_LEFT", "MOVE_RIGHT", "FALL", "RUN",
                   "TAKE_ON",         "WOB",       "FLIP",      "DANCE"};
  cycle._immediate = {"DANCE"};
  cycle._hanging = {"HANG_IDLE_MOVER", "HANG_IDLE", "MOVE_LEFT", "MOVE_RIGHT"};
  cycle._burst = Ref<ParticleSystem>(&burst);
  cycle._sound = Ref<AudioSource>(&pop);
  // The human and both grips are children of the bar, so the tilt swings them together.
  cycle._tiltTarget = Ref<Node>(&bar);

  // The enemy stands beside the bar, idling and pouncing.
  Node& enemy = scene.CreateNode("Enemy", &root);
  enemy.SetLocalPosition({3, 0, 0});
  auto& enemyAnim = enemy.AddComponent<Animator>();
  enemyAnim.SetController("Enemy");
  auto& enemyCycle = enemy.AddComponent<AnimStateCycler>();
  enemyCycle._animator = Ref<Animator>(&enemyAnim);
  // With no grips, burst, sound or tilt target set, Request only switches states here; a round
  // takes 3 s, two states at 1.5 s each.
  enemyCycle._states = {"ENEMY_IDLE", "ENEMY_CATCH"};
  enemyCycle._immediate = {"ENEMY_CATCH"};
  enemyCycle._interval = 1.5f;
}

}  // namespace sky

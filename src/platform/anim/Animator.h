#pragma once
// The animation controller of a figure: plays named states of a built-in state set on the
// procedural humanoid rig, cross-fades between them, optionally moves its node by the state's
// root motion, and runs an IK pass in which handlers pin hands and feet to goals.
//
// Every frame, at the animation step (after tweens, before late steps), each animator
//   1. advances its state and fade by the frame time times `Speed()`,
//   2. applies root motion to its node if `ApplyRootMotion()` (otherwise the root curve is
//      dropped and the figure stays in place),
//   3. evaluates the pose, blending the fade,
//   4. clears every IK weight and calls `OnAnimatorIK` of its handlers, then solves the limbs
//      whose weights they set, with analytic two-bone IK,
//   5. marks the bones' world matrices for recomputing on their next use (drawing).
// Step 3 and the solve of step 4 wait for the first read of the pose (drawing, the bone and pose
// getters) and then use what the step left: a headless run that draws nothing never pays for
// them, and a read gives what working them out in the step would have. In manual pose mode they
// run in the step.
// A request made before the animation step shows in the same frame.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/HumanRig.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

enum class IKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
enum class IKHint { LeftKnee, RightKnee, LeftElbow, RightElbow };

class Animator;

/// Implemented by a component that sets IK goals. A live, enabled component implementing it on
/// the animator's own node is called automatically; one elsewhere registers with AddIKHandler.
class IAnimatorIK {
 public:
  /// Called once per frame during the IK pass; set goals through the animator's SetIK*.
  virtual void OnAnimatorIK(Animator& animator) = 0;

 protected:
  ~IAnimatorIK() = default;
};

class Animator : public Component {
 public:
  static void Describe(TypeBuilder<Animator>& t);

  void Awake() override;
  using Component::Update;

  // States.
  /// Switches to `state` at once, from its start, with no fade (restarts it if it is current).
  void Play(std::string_view state);
  /// Fades into `state` over `normalizedTransition` times its length, starting it from its
  /// start. A request for the state already playing (or being faded into) changes nothing.
  /// A duration of 0 or less switches at once.
  void CrossFade(std::string_view state, float normalizedTransition);
  /// Advances everything at once by `seconds` (times the speed): states, fade, root motion, the
  /// IK pass and the bone matrices. The animation service calls it every frame with the frame
  /// time.
  void Update(float seconds) { Update(seconds, true); }
  /// The same; without `runIK` the IK pass is left out (goals cleared, no handler called).
  void Update(float seconds, bool runIK);

  bool HasState(std::string_view state) const;
  /// The state playing, or being faded into; "" without a valid controller.
  std::string_view CurrentStateName() const;
  /// Seconds since the current state started (wrapped to one cycle for a loop).
  float StateTime() const { return _time; }
  /// Fraction of one cycle of the current state, 0..1.
  float NormalizedTime() const;
  bool IsInTransition() const { return _fadeDuration > 0; }
  /// Weight of the current state in the pose: 1 outside a fade.
  float TransitionWeight() const;

  float Speed() const { return _speed; }
  /// Multiplies the time the animator advances by; 0 freezes the pose (IK still runs).
  void SetSpeed(float speed) { _speed = speed < 0 ? 0 : speed; }
  bool ApplyRootMotion() const { return _applyRootMotion; }
  void SetApplyRootMotion(bool on) { _applyRootMotion = on; }
  /// While on, Update leaves the states alone (no advance, no root motion) and takes the local
  /// pose from ManualPose() as code last wrote it; forward kinematics, the IK pass and the bone
  /// matrices run as usual. It starts from the pose last evaluated.
  void SetManualPose(bool on);
  bool UsesManualPose() const { return _manualPose; }
  /// The local pose Update uses in manual mode; write it before the animation step.
  Pose& ManualPose();

  void SetBool(std::string_view name, bool value);
  /// False for a parameter never set.
  bool GetBool(std::string_view name) const;

  const AnimatorController* Controller() const { return _set; }
  /// Whether there is a figure to draw (false for the chest's state-only set).
  bool IsHumanoid() const { return _set && _set->humanoid; }
  /// Selects a built-in state set by name; false (with an error logged) for an unknown one.
  bool SetController(std::string_view name);

  // The IK pass. Weights are cleared before every pass; positions and rotations are in world
  // space. Goals are the wrists and ankles; hints pull the elbows and knees.
  void SetIKPositionWeight(IKGoal goal, float weight);
  void SetIKRotationWeight(IKGoal goal, float weight);
  void SetIKPosition(IKGoal goal, const Vec3& position);
  void SetIKRotation(IKGoal goal, const Quat& rotation);
  void SetIKHintPositionWeight(IKHint hint, float weight);
  void SetIKHintPosition(IKHint hint, const Vec3& position);
  float GetIKPositionWeight(IKGoal goal) const { return _goals[Idx(goal)].positionWeight; }
  float GetIKRotationWeight(IKGoal goal) const { return _goals[Idx(goal)].rotationWeight; }
  Vec3 GetIKPosition(IKGoal goal) const { return _goals[Idx(goal)].position; }
  Quat GetIKRotation(IKGoal goal) const { return _goals[Idx(goal)].rotation; }
  float GetIKHintPositionWeight(IKHint hint) const { return _hints[Idx(hint)].weight; }
  Vec3 GetIKHintPosition(IKHint hint) const { return _hints[Idx(hint)].position; }
  /// Adds an IK handler that does not live on this node; `handler` must implement IAnimatorIK.
  /// It is dropped once destroyed.
  void AddIKHandler(Component& handler);

  // The figure, for drawing and for game code.
  /// World matrix of every bone (joint at the origin, the bone's tail along its BoneInfo::tail),
  /// indexed by HumanBone; valid from the creation step on. Computed on the first use after
  /// each animation step, from the node's transform at that moment, so a headless run that
  /// never draws never pays for them.
  const std::array<Mat4, kBoneCount>& BoneWorld() const;
  /// Joint transforms in the node's frame after IK.
  const ModelPose& ModelSpace() const;
  /// The pose before IK (local rotations), as last evaluated.
  const Pose& LocalPose() const;
  Vec3 BonePosition(HumanBone bone) const { return Vec3(BoneWorld()[BoneIndex(bone)][3]); }
  Quat BoneRotation(HumanBone bone) const;

 private:
  struct Goal {
    Vec3 position{0};
    Quat rotation = kIdentity;
    float positionWeight = 0;
    float rotationWeight = 0;
  };
  struct Hint {
    Vec3 position{0};
    float weight = 0;
  };
  static int Idx(IKGoal g) { return static_cast<int>(g); }
  static int Idx(IKHint h) { return static_cast<int>(h); }

  int Resolve(std::string_view state, float fade);
  void Advance(float seconds);
  void Evaluate(Pose& out) const;
  /// Clears the goals and lets the handlers set this step's; true if any limb is to be solved
  /// (the node's frame is then kept for the solve).
  bool GatherIK();
  /// Solves the limbs on the forward pose in `_model`, from the goals GatherIK kept.
  void SolveIK();
  /// Works out a pose left pending by the last step.
  void Settle() const;
  void ComputeWorld(const Mat4& nodeToWorld) const;
  void RefreshHandlers();

  // Authored fields.
  std::string _controller = "Human";
  std::string _defaultState;
  bool _applyRootMotion = false;
  float _speed = 1;
  bool _manualPose = false;

  const AnimatorController* _set = nullptr;
  int _state = -1;
  float _time = 0;
  // A fade blends from a snapshot of the pose at the request into the current state.
  Pose _fadeFrom;
  float _fadeDuration = 0;
  float _fadeElapsed = 0;

  Pose _pose;
  ModelPose _model{};
  // The last step's pose is worked out on first use: forward kinematics from the state as the
  // step left it, then the IK solve from the goals and node frame kept then. Whatever changes
  // those inputs (a state request, a goal set outside the pass) settles the pending pose first.
  mutable bool _fkPending = false;
  mutable bool _ikPending = false;
  Mat4 _toModel{1};
  Quat _toModelRotation = kIdentity;
  mutable std::array<Mat4, kBoneCount> _world{};
  mutable bool _worldStale = true;
  std::array<Goal, 4> _goals{};
  std::array<Hint, 4> _hints{};
  std::vector<std::pair<std::string, bool>> _bools;

  struct Handler {
    Ref<Component> component;
    IAnimatorIK* ik;
  };
  std::vector<Handler> _ownHandlers;
  std::vector<Handler> _extraHandlers;
  std::size_t _scannedComponents = static_cast<std::size_t>(-1);
};

}  // namespace sky

/*
 * Plays keyed states on the humanoid rig and works out the resulting pose as late as it can.
 * Update moves the state clock and the node, lets the handlers set goals and leaves pending flags;
 * in manual mode it computes the model at once. Settle later turns the flags into a pose: Evaluate
 * samples and blends, forward kinematics fills _model, and SolveIK bends the limbs in it. Pose
 * getters call Settle before reading, and state requests and goal setters call it before changing
 * its inputs. BoneWorld adds a second lazy layer, controlled by _worldStale.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/TwoBoneIK.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// The limb each goal moves, with the hint that bends it and its natural bend when straight.
struct Limb {
  HumanBone root, mid, end;
  IKHint hint;
  Vec3 defaultBend;
  float upperLength = 0, lowerLength = 0;
};

Limb MakeLimb(HumanBone root, HumanBone mid, HumanBone end, IKHint hint, Vec3 bend) {
  // Joint offsets are the bone lengths: rotations never stretch them.
  return {root, mid, end, hint, bend, glm::length(HumanRig::Bone(mid).offset), glm::length(HumanRig::Bone(end).offset)};
}

// SolveIK indexes this table by goal number, so the rows must keep the order of IKGoal: left foot,
// right foot, left hand, right hand.
const std::array<Limb, 4> kLimbs{{
    MakeLimb(HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot, IKHint::LeftKnee, {0, 0, 1}),
    MakeLimb(HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot, IKHint::RightKnee, {0, 0, 1}),
    MakeLimb(HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand, IKHint::LeftElbow, {0, 0, -1}),
    MakeLimb(HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand, IKHint::RightElbow, {0, 0, -1}),
}};

// Root displacement from sample a to sample b, in a's frame.
RootSample Between(const RootSample& a, const RootSample& b) {
  const Quat inv = glm::inverse(a.rotation);
  return {inv * (b.position - a.position), inv * b.rotation};
}

// Chains two displacements. The second is given in the frame where the first ends, so it is turned
// by the first rotation before being added: after a 90 degree turn about y, a step along z moves
// along x.
RootSample Then(const RootSample& first, const RootSample& second) {
  return {first.position + first.rotation * second.position, first.rotation * second.rotation};
}

// Root motion of `state` over `d` seconds from `t0`, across cycle ends for a loop.
RootSample RootDelta(const AnimState& state, float t0, float d) {
  if (!state.root || d <= 0) return {};
  const float len = state.length;
  if (!state.loop) {
    // Both ends stop at the state's length, so a finished one-shot yields no further motion. With
    // length 1, t0 0.9 and d 0.3, only 0.9 to 1 counts.
    const float a = std::min(t0, len), b = std::min(t0 + d, len);
    return Between(state.root(a / len), state.root(b / len));
  }
  RootSample total;
  float t = std::fmod(t0, len);
  // A frame rarely crosses more than one cycle end; the cap only guards against huge steps.
  for (int guard = 0; d > 0 && guard < 64; ++guard) {
    const float step = std::min(d, len - t);
    // A cycle end is sampled as exactly 1, because wrapping it to 0 would take back the whole
    // cycle's travel. With length 1, t0 0.9 and d 0.3, the pieces are 0.9 to 1 and then 0 to 0.2.
    const float f1 = t + step >= len ? 1.0f : (t + step) / len;
    total = Then(total, Between(state.root(t / len), state.root(f1)));
    d -= step;
    t = 0;
  }
  return total;
}

// Blends in place: `to` holds the incoming pose and receives the result. A weight of 0 gives
// `from`, 1 keeps `to`.
void BlendInto(const Pose& from, float w, Pose& to) {
  for (int b = 0; b < kBoneCount; ++b) {
    const Quat& a = from.rotation[b];
    Quat q = to.rotation[b];
    // q and -q are the same rotation; taking the one nearer to a blends the short way round and
    // keeps the sum from cancelling out.
    if (glm::dot(a, q) < 0) q = -q;
    to.rotation[b] = glm::normalize(a * (1 - w) + q * w);
  }
  to.pelvis = from.pelvis + (to.pelvis - from.pelvis) * w;
}

}  // namespace

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("_controller", &Animator::_controller)
      .Field("_defaultState", &Animator::_defaultState)
      .Field("_applyRootMotion", &Animator::_applyRootMotion)
      .Field("_speed", &Animator::_speed, Range(0, 100));
}

void Animator::Awake() {
  // Comes first so that the model below is filled even when the controller is unknown and no state
  // gets selected.
  _pose = Pose::Bind();
  if (_speed < 0) _speed = 0;
  if (SetController(_controller)) {
    _state = _set->defaultState;
    if (!_defaultState.empty()) {
      const int i = _set->Find(_defaultState);
      if (i < 0)
        Log::Error("Animator on " + GetNode().Path() + ": no state \"" + _defaultState + "\" in controller \"" +
                   _controller + "\"");
      else
        _state = i;
    }
    Evaluate(_pose);
  }
  HumanRig::ComputeModel(_pose, _model);
  _worldStale = true;
  GetEngine().Get<AnimationSystem>().Add(*this);
}

bool Animator::SetController(std::string_view name) {
  const AnimatorController* set = AnimControllers::Find(name);
  if (!set) {
    Log::Error("Animator on " + GetNode().Path() + ": unknown controller \"" + std::string(name) +
               "\" (known: " + AnimControllers::Names() + ")");
    return false;
  }
  _controller = std::string(name);
  if (set != _set) {
    // A pending pose refers to a state index of the old set, so it is worked out before the set
    // changes. Selecting the set already in use skips all this and leaves its state, time and fade
    // running.
    Settle();
    _set = set;
    _state = set->defaultState;
    _time = 0;
    _fadeDuration = 0;
  }
  return true;
}

// Traces the request even when the state turns out to be unknown. Returns -1 with a warning in
// that case, or when there is no controller; the callers then keep the current state.
int Animator::Resolve(std::string_view state, float fade) {
  Engine& engine = GetEngine();
  if (engine.trace.Enabled()) engine.trace.Emit("anim", {{"node", GetNode().Path()}, {"state", state}, {"fade", fade}});
  const int i = _set ? _set->Find(state) : -1;
  if (i < 0)
    Log::Warning("Animator on " + GetNode().Path() + ": no state \"" + std::string(state) + "\" in controller \"" +
                 _controller + "\"");
  return i;
}

void Animator::Play(std::string_view state) {
  Settle();  // the pose of the last step is worked out from the state it had
  const int i = Resolve(state, 0);
  if (i < 0) return;
  _state = i;
  _time = 0;
  _fadeDuration = 0;
  _fadeElapsed = 0;
}

void Animator::CrossFade(std::string_view state, float normalizedTransition) {
  Settle();
  const int i = Resolve(state, normalizedTransition);
  // During a fade _state already names the target, so code may repeat the same request every frame
  // without restarting it.
  if (i < 0 || i == _state) return;
  // The transition is a fraction of the target state's length: 0.1 into a state of 1.5 seconds
  // fades for 0.15 seconds.
  const float duration = normalizedTransition * _set->states[i].length;
  // Must run before _state and _time change, as they still describe the outgoing state here.
  if (duration > 0) Evaluate(_fadeFrom);
  _state = i;
  _time = 0;
  _fadeDuration = duration > 0 ? duration : 0;
  _fadeElapsed = 0;
}

bool Animator::HasState(std::string_view state) const { return _set && _set->Find(state) >= 0; }

std::string_view Animator::CurrentStateName() const {
  if (!_set || _state < 0) return {};
  return _set->states[_state].name;
}

float Animator::NormalizedTime() const {
  if (!_set || _state < 0) return 0;
  return _set->states[_state].Fraction(_time);
}

float Animator::TransitionWeight() const {
  return _fadeDuration > 0 ? std::clamp(_fadeElapsed / _fadeDuration, 0.0f, 1.0f) : 1.0f;
}

void Animator::SetBool(std::string_view name, bool value) {
  for (auto& [n, v] : _bools)
    if (n == name) {
      v = value;
      return;
    }
  _bools.emplace_back(std::string(name), value);
}

bool Animator::GetBool(std::string_view name) const {
  for (const auto& [n, v] : _bools)
    if (n == name) return v;
  return false;
}

void Animator::SetIKPositionWeight(IKGoal goal, float weight) {
  // A change from outside the pass must not leak into a solve still pending. While GatherIK runs
  // the flag is false, so the handlers' own calls do not settle anything. The other goal and hint
  // setters follow the same rule.
  if (_ikPending) Settle();
  _goals[Idx(goal)].positionWeight = std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKRotationWeight(IKGoal goal, float weight) {
  if (_ikPending) Settle();
  _goals[Idx(goal)].rotationWeight = std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKPosition(IKGoal goal, const Vec3& position) {
  if (_ikPending) Settle();
  _goals[Idx(goal)].position = position;
}
void Animator::SetIKRotation(IKGoal goal, const Quat& rotation) {
  if (_ikPending) Settle();
  _goals[Idx(goal)].rotation = rotation;
}
void Animator::SetIKHintPositionWeight(IKHint hint, float weight) {
  if (_ikPending) Settle();
  _hints[Idx(hint)].weight = std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKHintPosition(IKHint hint, const Vec3& position) {
  if (_ikPending) Settle();
  _hints[Idx(hint)].position = position;
}

void Animator::AddIKHandler(Component& handler) {
  auto* ik = dynamic_cast<IAnimatorIK*>(&handler);
  if (!ik) {
    Log::Error("Animator on " + GetNode().Path() + ": an IK handler must implement IAnimatorIK");
    return;
  }
  if (&handler.GetNode() == &GetNode()) return;  // found on the node anyway
  // A second registration is ignored, so a handler is called once per pass.
  for (const auto& h : _extraHandlers)
    if (h.component == &handler) return;
  // The interface pointer is raw and points into the component, so `component` must be checked for
  // life before `ik` is used.
  _extraHandlers.push_back({Ref<Component>(&handler), ik});
}

Quat Animator::BoneRotation(HumanBone bone) const {
  Settle();
  return GetNode().Rotation() * _model[BoneIndex(bone)].rotation;
}

const ModelPose& Animator::ModelSpace() const {
  Settle();
  return _model;
}

const Pose& Animator::LocalPose() const {
  Settle();
  return _pose;
}

Pose& Animator::ManualPose() {
  // Without this, a deferred evaluation could later overwrite what the caller writes through the
  // reference.
  Settle();
  return _pose;
}

void Animator::SetManualPose(bool on) {
  // The next Update drops the pending flags, so without this manual mode could start from a pose
  // older than the last step.
  Settle();
  _manualPose = on;
}

void Animator::Update(float seconds, bool runIK) {
  // A pose from the last step that nobody read is superseded by this one.
  _fkPending = _ikPending = false;
  // GatherIK clears the weights on a normal step; when it is skipped, the getters would otherwise
  // still report the last pass.
  if (!runIK) {
    for (auto& g : _goals) g.positionWeight = g.rotationWeight = 0;
    for (auto& h : _hints) h.weight = 0;
  }
  if (_manualPose) {
    // The pose code wrote, used now: the caller may go on writing into it after this step.
    HumanRig::ComputeModel(_pose, _model);
    if (runIK && GatherIK()) SolveIK();
  } else {
    Advance(seconds);
    // The pose is worked out when something reads it (drawing), from what this step leaves: the
    // state, its time and the goals the handlers set now. A headless run never pays for it.
    _fkPending = true;
    // _fkPending is already set while the handlers run, so one that calls ModelSpace or
    // BoneRotation gets this step's pose before IK. The IK flag is stored only once they have
    // finished.
    _ikPending = runIK && GatherIK();
  }
  // Set after the handlers, so matrices one of them caused to be computed before the solve are not
  // kept.
  _worldStale = true;
}

void Animator::Settle() const {
  if (!_fkPending && !_ikPending) return;
  // The getters are const, yet the first read has to fill the stored pose and model.
  auto* self = const_cast<Animator*>(this);
  if (_fkPending) {
    _fkPending = false;
    self->Evaluate(self->_pose);
    HumanRig::ComputeModel(_pose, self->_model);
  }
  // Forward kinematics may have run already, for a handler that read the pose; the solve then
  // works on that same model.
  if (_ikPending) {
    _ikPending = false;
    self->SolveIK();
  }
}

void Animator::Advance(float seconds) {
  if (!_set || _state < 0) return;
  const float d = seconds * _speed;
  // Negated so that a NaN step returns too. At speed 0 the state, fade and root motion all stand
  // still.
  if (!(d > 0)) return;
  const AnimState& state = _set->states[_state];
  if (_applyRootMotion && state.root) {
    // Needs _time from before the step. During a fade the motion comes wholly from the incoming
    // state.
    const RootSample delta = RootDelta(state, _time, d);
    Node& node = GetNode();
    // The delta is in the figure's own frame. Position and rotation are both derived from the old
    // transform and then set together.
    const Vec3 position = node.TransformPoint(delta.position);
    const Quat rotation = node.Rotation() * delta.rotation;
    node.SetPositionAndRotation(position, rotation);
  }
  _time += d;
  // With length 1, 0.95 plus 0.1 becomes 0.05 in a loop, while a one-shot holds at 1.
  _time = state.loop ? std::fmod(_time, state.length) : std::min(_time, state.length);
  if (_fadeDuration > 0) {
    _fadeElapsed += d;
    // Summed frame times fall a hair short of round figures (12 frames of 1/60 s < 0.2 s).
    if (_fadeElapsed + 1e-5f >= _fadeDuration) _fadeDuration = _fadeElapsed = 0;
  }
}

void Animator::Evaluate(Pose& out) const {
  if (!_set || _state < 0) {
    out = Pose::Bind();
    return;
  }
  _set->states[_state].Sample(_time, out);
  if (_fadeDuration > 0) BlendInto(_fadeFrom, TransitionWeight(), out);
}

void Animator::RefreshHandlers() {
  const auto& components = GetNode().Components();
  // The handler list is rebuilt when the component count changes or a cached handler has died.
  // _scannedComponents starts at the largest value, which forces a scan on the first pass.
  bool stale = components.size() != _scannedComponents;
  for (const auto& h : _ownHandlers) stale = stale || !h.component;
  if (stale) {
    _ownHandlers.clear();
    for (const auto& c : components)
      if (c->IsAlive())
        if (auto* ik = ComponentCast<IAnimatorIK>(c.get())) _ownHandlers.push_back({Ref<Component>(c.get()), ik});
    _scannedComponents = components.size();
  }
  std::erase_if(_extraHandlers, [](const Handler& h) { return !h.component; });
}

bool Animator::GatherIK() {
  for (auto& g : _goals) g.positionWeight = g.rotationWeight = 0;
  for (auto& h : _hints) h.weight = 0;
  RefreshHandlers();
  if (_ownHandlers.empty() && _extraHandlers.empty()) return false;
  for (auto* list : {&_ownHandlers, &_extraHandlers})
    for (std::size_t i = 0; i < list->size(); ++i) {
      // Copied, and looped by index, because a handler may call AddIKHandler and reallocate
      // _extraHandlers; one added that way is still reached in this pass.
      const Handler h = (*list)[i];
      if (Component* c = h.component.Get(); c && c->IsActiveAndEnabled()) h.ik->OnAnimatorIK(*this);
    }

  bool any = false;
  for (const auto& g : _goals) any = any || g.positionWeight > 0 || g.rotationWeight > 0;
  if (!any) return false;
  // Goals arrive in world space; the rig is solved in the node's frame as it is now, after root
  // motion, which moves the node; handlers do not move it.
  _toModel = glm::affineInverse(GetNode().LocalToWorld());
  // The conjugate of a unit quaternion is its inverse. Both values are stored, so moving the node
  // before the pose is read does not alter the solve.
  _toModelRotation = glm::conjugate(GetNode().Rotation());
  return true;
}

void Animator::SolveIK() {
  const Mat4& toModel = _toModel;
  const Quat& toModelRotation = _toModelRotation;
  for (int g = 0; g < 4; ++g) {
    const Goal& goal = _goals[g];
    if (goal.positionWeight <= 0 && goal.rotationWeight <= 0) continue;
    const Limb& limb = kLimbs[g];
    // References into _model, so the results written below replace the forward pose of this limb.
    BoneTransform& a = _model[BoneIndex(limb.root)];
    BoneTransform& b = _model[BoneIndex(limb.mid)];
    BoneTransform& c = _model[BoneIndex(limb.end)];
    TwoBoneChain chain{a.position, b.position, c.position,       a.rotation,
                       b.rotation, c.rotation, limb.upperLength, limb.lowerLength};
    TwoBoneGoal solve;
    solve.position = Vec3(toModel * Vec4(goal.position, 1));
    solve.positionWeight = goal.positionWeight;
    solve.rotationWeight = goal.rotationWeight;
    if (goal.rotationWeight > 0) solve.rotation = toModelRotation * goal.rotation;
    const Hint& hint = _hints[Idx(limb.hint)];
    solve.hintWeight = hint.weight;
    if (hint.weight > 0) solve.hint = Vec3(toModel * Vec4(hint.position, 1));
    solve.defaultBend = limb.defaultBend;
    SolveTwoBone(chain, solve);
    // The root joint's position is left as it was: the limb pivots about the hip or shoulder.
    b.position = chain.mid;
    c.position = chain.end;
    a.rotation = chain.rootRotation;
    b.rotation = chain.midRotation;
    c.rotation = chain.endRotation;
  }
}

const std::array<Mat4, kBoneCount>& Animator::BoneWorld() const {
  Settle();
  // The matrices derive from _model, so Settle has to come first. Once computed they stay until
  // the next step, even if the node moves in between.
  if (_worldStale) {
    ComputeWorld(GetNode().LocalToWorld());
    _worldStale = false;
  }
  return _world;
}

void Animator::ComputeWorld(const Mat4& m) const {
  // Both sides are affine, so only the 3x3 parts and the translation need multiplying.
  const glm::mat3 m3(m);
  const Vec3 t(m[3]);
  for (int i = 0; i < kBoneCount; ++i) {
    // m3 carries the node's scale along with its rotation, so the columns need not have unit
    // length.
    const glm::mat3 r = m3 * glm::mat3_cast(_model[i].rotation);
    Mat4& w = _world[i];
    w[0] = Vec4(r[0], 0);
    w[1] = Vec4(r[1], 0);
    w[2] = Vec4(r[2], 0);
    w[3] = Vec4(m3 * _model[i].position + t, 1);
  }
}

}  // namespace sky

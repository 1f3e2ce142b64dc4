/*
 * Places a human relative to two grip nodes, passes the grips to its IK component and picks the
 * motion to play. The attaching methods share MoveTo and StoreGrips and differ in offset, hold
 * type and motion. The IK flags stay set until the next attachment or until Unhold, which Flip and
 * Dance call before their motion; Die switches them off directly. Motions go through the animator,
 * and without one they are skipped.
 */
#include "player/Human.h"

#include "platform/physics/Collider.h"
#include "player/LayerNo.h"

namespace sky {

void Human::Describe(TypeBuilder<Human>& t) {
  t.Field("_animator", &Human::_animator)
      .Field("_collisionChecker", &Human::_collisionChecker)
      .Field("_offsetOnHoldOnToHorizontalPole", &Human::_offsetOnHoldOnToHorizontalPole)
      .Field("_offsetOnHoldOnToVirticalPole", &Human::_offsetOnHoldOnToVirticalPole)
      .Field("_offsetOnRideOnShoulder", &Human::_offsetOnRideOnShoulder)
      .Field("_offsetOnRideOnShoulderAndRun", &Human::_offsetOnRideOnShoulderAndRun)
      .Field("_ik", &Human::_ik)
      .Field("_rb", &Human::_rb)
      .Operation("Unhold", &Human::Unhold)
      .Operation("Flip", &Human::Flip)
      .Operation("Dance", &Human::Dance)
      .Operation("PlayHangMotion", &Human::PlayHangMotion)
      .Operation("PlayHoldMotion", &Human::PlayHoldMotion)
      .Operation("PlayMoveLeftMotion", &Human::PlayMoveLeftMotion)
      .Operation("PlayMoveRightMotion", &Human::PlayMoveRightMotion)
      .Operation("PlayFallMotion", &Human::PlayFallMotion)
      .Operation("PlayRunMotion", &Human::PlayRunMotion)
      .Operation("PlayTakeOnMotion", &Human::PlayTakeOnMotion)
      .Operation("PlayWobMotion", &Human::PlayWobMotion)
      .Operation("PlayFlipMotion", &Human::PlayFlipMotion)
      .Operation("PlayDanceMotion", &Human::PlayDanceMotion);
}

// Parts already set by the scene data are kept. The animator and IK may sit on a child, while the
// checker and the body are looked for on this node alone.
void Human::Awake() {
  Node& node = GetNode();
  if (!_animator) _animator = node.GetComponentInChildren<Animator>(true);
  if (!_ik) _ik = node.GetComponentInChildren<HumanIK>(true);
  if (!_collisionChecker) _collisionChecker = node.GetComponent<CollisionChecker>();
  if (!_rb) _rb = node.GetComponent<Rigidbody>();
}

// A missing IK component falls back to this node just as a missing foot point does, so callers can
// always use the result as a grip.
Node& Human::LeftFoot() const {
  HumanIK* ik = _ik.Get();
  Node* foot = ik ? ik->LeftFoot() : nullptr;
  return foot ? *foot : GetNode();
}

Node& Human::RightFoot() const {
  HumanIK* ik = _ik.Get();
  Node* foot = ik ? ik->RightFoot() : nullptr;
  return foot ? *foot : GetNode();
}

void Human::MoveTo(Node& withLeft, Node& withRight, const Vec3& offset) {
  Node& node = GetNode();
  // The midpoint must be set first, because the offset is added to the local position that results
  // from it. Grips at x -1 and 1 give x 0; the offset then acts along the parent's axes, not the
  // world's.
  node.SetPosition((withLeft.Position() + withRight.Position()) * 0.5f);
  node.SetLocalPosition(node.LocalPosition() + offset);
}

void Human::StoreGrips(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK) {
  if (HumanIK* ik = _ik.Get()) ik->HoldOnTo(withLeft, withRight, holdType, handIK, footIK);
}

void Human::HoldOnTo(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK) {
  if (holdType == HoldType::Horizontal) {
    MoveTo(withLeft, withRight, _offsetOnHoldOnToHorizontalPole);
    PlayHangMotion();
    StoreGrips(withLeft, withRight, holdType, handIK, footIK);
    return;
  }
  MoveTo(withLeft, withRight, _offsetOnHoldOnToVirticalPole);
  StoreGrips(withLeft, withRight, holdType, handIK, footIK);
  // Without hand IK the motion already playing is left alone.
  if (handIK) PlayHoldMotion();
}

// Unlike HoldOnTo, a horizontal bar gets the hold motion here, not the hang motion.
void Human::HoldOnToAndIdle(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK) {
  MoveTo(withLeft, withRight,
         holdType == HoldType::Horizontal ? _offsetOnHoldOnToHorizontalPole : _offsetOnHoldOnToVirticalPole);
  StoreGrips(withLeft, withRight, holdType, handIK, footIK);
  if (handIK) PlayHoldMotion();
}

void Human::RideOnShoulder(Node& withLeft, Node& withRight, RideType rideType, bool handIK, bool footIK) {
  // The bottom runner has an offset of its own; the others in the stack share one.
  MoveTo(withLeft, withRight, rideType == RideType::Run ? _offsetOnRideOnShoulderAndRun : _offsetOnRideOnShoulder);
  StoreGrips(withLeft, withRight, HoldType::Virtical, handIK, footIK);
  if (handIK) PlayHoldMotion();
}

void Human::Die(const Vec3& force) {
  // With the flags still set, the IK pass would keep pulling the hands to the old grips while the
  // body falls.
  if (HumanIK* ik = _ik.Get()) ik->Unhold();
  GetNode().SetLayer(LayerNo::DEAD);
  PlayFallMotion();
  Rigidbody* rb = _rb.Get();
  if (rb) {
    rb->SetKinematic(false);
    rb->SetUseGravity(true);
  }
  // A trigger only reports overlaps; the collider must be solid for the body to come to rest on
  // things.
  if (auto* collider = GetNode().GetComponent<Collider>()) collider->SetTrigger(false);
  // Pushed last, once the body is dynamic, since a kinematic body does not respond to forces.
  if (rb) rb->AddForce(force, ForceMode::VelocityChange);
}

void Human::Unhold() {
  if (HumanIK* ik = _ik.Get()) ik->Unhold();
}

void Human::Flip() {
  Unhold();
  // Nothing in this class switches root motion off again, so after a flip it stays on.
  if (Animator* a = _animator.Get()) a->SetApplyRootMotion(true);
  PlayFlipMotion();
}

void Human::Dance() {
  Unhold();
  if (Animator* a = _animator.Get()) a->Update(DANCE_ADVANCE);
  PlayDanceMotion();
}

void Human::CrossFade(std::string_view state) {
  if (Animator* a = _animator.Get()) a->CrossFade(state, FADE);
}

void Human::PlayHangMotion() { CrossFade(HANG_IDLE_MOVER); }
void Human::PlayHoldMotion() { CrossFade(HANG_IDLE); }
void Human::PlayMoveLeftMotion() { CrossFade(MOVE_LEFT); }
void Human::PlayMoveRightMotion() { CrossFade(MOVE_RIGHT); }
void Human::PlayFallMotion() { CrossFade(FALL); }
void Human::PlayRunMotion() { CrossFade(RUN); }
void Human::PlayTakeOnMotion() { CrossFade(TAKE_ON); }
void Human::PlayWobMotion() { CrossFade(WOB); }
void Human::PlayFlipMotion() { CrossFade(FLIP); }

void Human::PlayDanceMotion() {
  // Play switches without the blend that CrossFade would give the other motions.
  if (Animator* a = _animator.Get()) a->Play(DANCE);
}

}  // namespace sky

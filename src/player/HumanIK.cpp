#include "player/HumanIK.h"

#include <cstring>

namespace sky {

void HumanIK::Describe(TypeBuilder<HumanIK>& t) {
  t.Field("_animator", &HumanIK::_animator)
      .Field("_leftFoot", &HumanIK::_leftFoot)
      .Field("_rightFoot", &HumanIK::_rightFoot)
      .Field("_footIK", &HumanIK::_footIK)
      .Field("_horizontalHangEuler", &HumanIK::_horizontalHangEuler)
      .Field("_verticalHangEuler", &HumanIK::_verticalHangEuler)
      .Field("_handIK", &HumanIK::_handIK)
      .Field("_holdType", &HumanIK::_holdType);
}

void HumanIK::Awake() {
  if (!_animator) _animator = GetNode().GetComponent<Animator>();
  // The pass reaches handlers on the controller's own node by itself; one elsewhere must ask.
  if (Animator* a = _animator.Get(); a && &a->GetNode() != &GetNode()) a->AddIKHandler(*this);
}

void HumanIK::HoldOnTo(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK) {
  _left = &withLeft;
  _right = &withRight;
  _holdType = holdType;
  _handIK = handIK;
  _footIK = footIK;
}

void HumanIK::Unhold() {
  _handIK = false;
  _footIK = false;
}

void HumanIK::OnAnimatorIK(Animator& animator) {
  if (_footIK) {
    // A missing foot point leaves that foot to the animation rather than pinning it anywhere.
    if (Node* left = _leftFoot.Get()) {
      animator.SetIKPositionWeight(IKGoal::LeftFoot, 1);
      animator.SetIKRotationWeight(IKGoal::LeftFoot, 1);
      animator.SetIKPosition(IKGoal::LeftFoot, left->Position());
      animator.SetIKRotation(IKGoal::LeftFoot, left->Rotation());
    }
    if (Node* right = _rightFoot.Get()) {
      animator.SetIKPositionWeight(IKGoal::RightFoot, 1);
      animator.SetIKRotationWeight(IKGoal::RightFoot, 1);
      animator.SetIKPosition(IKGoal::RightFoot, right->Position());
      animator.SetIKRotation(IKGoal::RightFoot, right->Rotation());
    }
  }
  if (!_handIK) return;
  Vec3 euler;
  switch (_holdType) {
    case HoldType::Horizontal:
      euler = _horizontalHangEuler;
      break;
    case HoldType::Virtical:
      euler = _verticalHangEuler;
      break;
    default:
      return;
  }
  // The grip rotations follow from the hang angles alone: worked out again only when they change
  // (compared bit for bit, so that -0 and 0 keep their own results).
  if (!_gripsFor || std::memcmp(&*_gripsFor, &euler, sizeof euler) != 0) {
    _gripsFor = euler;
    _leftGrip = EulerToQuat(euler);
    _rightGrip = EulerToQuat({euler.x, euler.y, -euler.z});
  }
  // A grip that is gone (its node destroyed) lets that hand go.
  Node* left = _left.Get();
  Node* right = _right.Get();
  if (left) {
    const Vec3 grip = left->Position();
    animator.SetIKPositionWeight(IKGoal::LeftHand, HAND_WEIGHT);
    animator.SetIKRotationWeight(IKGoal::LeftHand, HAND_WEIGHT);
    animator.SetIKPosition(IKGoal::LeftHand, grip + LEFT_HAND_OFFSET);
    animator.SetIKHintPositionWeight(IKHint::LeftElbow, 1);
    animator.SetIKRotation(IKGoal::LeftHand, _leftGrip);
    animator.SetIKHintPosition(IKHint::LeftElbow, grip + LEFT_ELBOW_OFFSET);
  }
  if (right) {
    const Vec3 grip = right->Position();
    animator.SetIKPositionWeight(IKGoal::RightHand, HAND_WEIGHT);
    animator.SetIKRotationWeight(IKGoal::RightHand, HAND_WEIGHT);
    animator.SetIKPosition(IKGoal::RightHand, grip + RIGHT_HAND_OFFSET);
    animator.SetIKHintPositionWeight(IKHint::RightElbow, 1);
    animator.SetIKRotation(IKGoal::RightHand, _rightGrip);
    animator.SetIKHintPosition(IKHint::RightElbow, grip + RIGHT_ELBOW_OFFSET);
  }
}

}  // namespace sky

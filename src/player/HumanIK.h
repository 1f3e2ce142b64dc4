#pragma once
// Bends a human's hands onto its grips and pins its feet to its foot points, in the animation
// controller's IK pass. Lives on the node of the controller; only Human writes its flags and grips.
#include <optional>

#include "platform/anim/Animator.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "player/HoldType.h"

namespace sky {

class HumanIK : public Component, public IAnimatorIK {
 public:
  static void Describe(TypeBuilder<HumanIK>& t);

  // Where the hand goals and elbow hints sit relative to the grips, in world axes; the right
  // side mirrors the left in x.
  static constexpr float HAND_WEIGHT = 0.6f;
  static constexpr Vec3 LEFT_HAND_OFFSET{-0.025f, 0.1f, 0.0f};
  static constexpr Vec3 RIGHT_HAND_OFFSET{0.025f, 0.1f, 0.0f};
  static constexpr Vec3 LEFT_ELBOW_OFFSET{-0.2f, -1.0f, 0.5f};
  static constexpr Vec3 RIGHT_ELBOW_OFFSET{0.2f, -1.0f, 0.5f};

  void Awake() override;

  /// Stores the grips, the kind of grip and both flags.
  void HoldOnTo(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK);
  /// Switches hand and foot IK off; the grips stay stored.
  void Unhold();

  Node* LeftFoot() const { return _leftFoot.Get(); }
  Node* RightFoot() const { return _rightFoot.Get(); }
  Animator* GetAnimator() const { return _animator.Get(); }

  bool FootIK() const { return _footIK; }
  bool HandIK() const { return _handIK; }
  HoldType GetHoldType() const { return _holdType; }
  Node* Left() const { return _left.Get(); }
  Node* Right() const { return _right.Get(); }
  const Vec3& HorizontalHangEuler() const { return _horizontalHangEuler; }
  const Vec3& VerticalHangEuler() const { return _verticalHangEuler; }

  void OnAnimatorIK(Animator& animator) override;

 private:
  friend class Human;

  Ref<Animator> _animator;
  Ref<Node> _leftFoot;
  Ref<Node> _rightFoot;
  bool _footIK = false;
  Vec3 _horizontalHangEuler{0};
  Vec3 _verticalHangEuler{0};
  bool _handIK = false;
  Ref<Node> _left;
  Ref<Node> _right;
  HoldType _holdType = HoldType::Horizontal;
  // The hands' grip rotations for the hang angles in `_gripsFor`.
  std::optional<Vec3> _gripsFor;
  Quat _leftGrip = kIdentity;
  Quat _rightGrip = kIdentity;
};

}  // namespace sky

#pragma once
// One little figure: attaches itself to a pair of grip points (a bar, or the foot points of the
// human above), plays its named motions, dies, flips and dances. It decides nothing by itself:
// the group, the waiting humans and the level driver call it.
#include <string_view>

#include "platform/anim/Animator.h"
#include "platform/core/Math.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "player/CollisionChecker.h"
#include "player/HoldType.h"
#include "player/HumanIK.h"

namespace sky {

class Human : public Component {
 public:
  using HoldType = sky::HoldType;
  using RideType = sky::RideType;

  static constexpr std::string_view HANG_IDLE_MOVER = "HANG_IDLE_MOVER";
  static constexpr std::string_view HANG_IDLE = "HANG_IDLE";
  static constexpr std::string_view MOVE_LEFT = "MOVE_LEFT";
  static constexpr std::string_view MOVE_RIGHT = "MOVE_RIGHT";
  static constexpr std::string_view FALL = "FALL";
  static constexpr std::string_view RUN = "RUN";
  static constexpr std::string_view TAKE_ON = "TAKE_ON";
  static constexpr std::string_view WOB = "WOB";
  static constexpr std::string_view FLIP = "FLIP";
  static constexpr std::string_view DANCE = "DANCE";
  /// Cross-fades take this fraction of the target state's length.
  static constexpr float FADE = 0.1f;
  /// How far Dance advances the controller before the dance pose shows.
  static constexpr float DANCE_ADVANCE = 0.1f;

  static void Describe(TypeBuilder<Human>& t);

  /// Finds the parts a fixture left unset on this node or below.
  void Awake() override;

  // Attaching: the node goes to the midpoint of the two grips, then the offset of the kind is
  // added to its local position; the IK component stores the grips and flags.
  /// Hangs from a bar (plays the hang motion whatever `handIK` says) or from feet.
  void HoldOnTo(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK);
  /// Waits on a bar or on feet; plays the hold motion only with hand IK.
  void HoldOnToAndIdle(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK);
  /// Stands in the rooftop stack; the hands always hold feet (`Virtical`).
  void RideOnShoulder(Node& withLeft, Node& withRight, RideType rideType, bool handIK, bool footIK);

  /// IK off, layer "Dead", the fall motion, then a free, solid body pushed by `force`
  /// (a change of velocity, mass ignored).
  void Die(const Vec3& force);
  void Unhold();
  /// Lets go and flips; the flip's root motion moves the node.
  void Flip();
  /// Lets go and dances, the pose showing at once.
  void Dance();

  void PlayHangMotion();
  void PlayHoldMotion();
  void PlayMoveLeftMotion();
  void PlayMoveRightMotion();
  void PlayFallMotion();
  void PlayRunMotion();
  void PlayTakeOnMotion();
  void PlayWobMotion();
  void PlayFlipMotion();
  void PlayDanceMotion();

  Node& Transform() const { return GetNode(); }
  CollisionChecker* GetCollisionChecker() const { return _collisionChecker.Get(); }
  HumanIK* IK() const { return _ik.Get(); }
  Animator* GetAnimator() const { return _animator.Get(); }
  Rigidbody* GetRigidbody() const { return _rb.Get(); }
  /// The grips of the human below; the human's own node when the template has no foot point.
  Node& LeftFoot() const;
  Node& RightFoot() const;

  const Vec3& OffsetOnHoldOnToHorizontalPole() const { return _offsetOnHoldOnToHorizontalPole; }
  const Vec3& OffsetOnHoldOnToVirticalPole() const { return _offsetOnHoldOnToVirticalPole; }
  const Vec3& OffsetOnRideOnShoulder() const { return _offsetOnRideOnShoulder; }
  const Vec3& OffsetOnRideOnShoulderAndRun() const { return _offsetOnRideOnShoulderAndRun; }

 private:
  void MoveTo(Node& withLeft, Node& withRight, const Vec3& offset);
  void StoreGrips(Node& withLeft, Node& withRight, HoldType holdType, bool handIK, bool footIK);
  void CrossFade(std::string_view state);

  Ref<Animator> _animator;
  Ref<CollisionChecker> _collisionChecker;
  Vec3 _offsetOnHoldOnToHorizontalPole{0};
  Vec3 _offsetOnHoldOnToVirticalPole{0};
  Vec3 _offsetOnRideOnShoulder{0};
  Vec3 _offsetOnRideOnShoulderAndRun{0};
  Ref<HumanIK> _ik;
  Ref<Rigidbody> _rb;
};

}  // namespace sky

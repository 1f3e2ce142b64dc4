#pragma once
// An enemy beside the track: idle until a pounce area ("EnemyFindArea", carried by every human)
// reaches its detection volume; then it turns, plays its catch motion and is handed to physics
// 0.15 s later, unless it has caught a human by then. Once it catches one it freezes and clings
// to that human for good.
#include <string_view>

#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "player/CollisionChecker.h"

namespace sky {

class Enemy : public Component {
 public:
  static constexpr std::string_view IDLE = "ENEMY_IDLE";
  static constexpr std::string_view CATCH = "ENEMY_CATCH";
  /// World Euler angles the enemy turns to when it pounces.
  static constexpr Vec3 POUNCE_EULER{0.0f, 190.0f, 0.0f};
  /// Seconds of game time from the catch motion to the hand-over to physics.
  static constexpr float ACTIVATE_DELAY = 0.15f;

  static void Describe(TypeBuilder<Enemy>& t);

  void Awake() override;
  /// Idles, then listens to its detection volume.
  void Start() override;

  void PlayIdleMotion();
  /// Switches to the catch motion at once and schedules ActivateRigidbody.
  void PlayCatchMotion();
  /// Makes the body dynamic unless the enemy has caught someone.
  void ActivateRigidbody();
  /// Clings to `target`: no root motion, kinematic, pose frozen, parented keeping its world pose.
  /// A second call changes nothing.
  void Catch(Node& target);

  Node& Transform() const { return GetNode(); }
  CollisionChecker* GetCollisionChecker() const { return _collisionChecker.Get(); }
  Animator* GetAnimator() const { return _animator.Get(); }

  Ref<Animator> _animator;
  Ref<Rigidbody> rigidbody;
  Ref<CollisionChecker> _collisionChecker;
  bool IsCatching = false;

 private:
  void OnDetect(Collider& volume);
};

}  // namespace sky

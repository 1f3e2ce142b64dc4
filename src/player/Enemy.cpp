/*
 * Takes an enemy from idling, through a pounce, to clinging to a human. Start subscribes OnDetect
 * to the collision relay; a volume on the matching layer turns the enemy, plays the catch motion
 * and schedules ActivateRigidbody. Catch sets IsCatching, the flag that both it and
 * ActivateRigidbody test first.
 */
#include "player/Enemy.h"

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "player/LayerNo.h"

namespace sky {

void Enemy::Describe(TypeBuilder<Enemy>& t) {
  t.Field("_animator", &Enemy::_animator)
      .Field("rigidbody", &Enemy::rigidbody)
      .Field("_collisionChecker", &Enemy::_collisionChecker)
      .Operation("PlayIdleMotion", &Enemy::PlayIdleMotion)
      .Operation("PlayCatchMotion", &Enemy::PlayCatchMotion)
      .Operation("ActivateRigidbody", &Enemy::ActivateRigidbody);
}

void Enemy::Awake() {
  Node& node = GetNode();
  // A reference set in the scene data wins; only an unset one is looked up.
  if (!_animator) _animator = node.GetComponentInChildren<Animator>(true);
  if (!rigidbody) rigidbody = node.GetComponent<Rigidbody>();
}

void Enemy::Start() {
  PlayIdleMotion();
  CollisionChecker* checker = _collisionChecker.Get();
  if (!checker) {
    Log::Warning("Enemy on " + GetNode().Path() + ": no detection relay (_collisionChecker), so it never pounces");
    return;
  }
  checker->OnEnter.Add(*this, [this](Collider& volume) { OnDetect(volume); });
}

void Enemy::OnDetect(Collider& volume) {
  if (volume.GetNode().Layer() != LayerNo::ENEMY_FIND_AREA) return;
  GetNode().SetEulerAngles(POUNCE_EULER);
  PlayCatchMotion();
}

void Enemy::PlayIdleMotion() {
  if (Animator* a = _animator.Get()) a->CrossFade(IDLE, 0.1f);
}

void Enemy::PlayCatchMotion() {
  if (Animator* a = _animator.Get()) a->Play(CATCH);
  // The string is the operation name registered in Describe, so rename both together.
  Invoke("ActivateRigidbody", ACTIVATE_DELAY);
}

void Enemy::ActivateRigidbody() {
  // Catch may have run during the delay; a dynamic body would then pull away from its human.
  if (IsCatching) return;
  if (Rigidbody* rb = rigidbody.Get()) rb->SetKinematic(false);
}

void Enemy::Catch(Node& target) {
  if (IsCatching) return;
  Animator* a = _animator.Get();
  if (a) a->SetApplyRootMotion(false);
  if (Rigidbody* rb = rigidbody.Get()) rb->SetKinematic(true);
  if (a) a->SetSpeed(0);
  GetNode().SetParent(&target, true);
  IsCatching = true;
}

}  // namespace sky

#pragma once
// What the physics world keeps for each collider, and the conversions to and from Bullet's types
// that the world's parts share. Only the physics world's own files include this.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace sky {

class Node;

enum class BodyKind { Static, Kinematic, Dynamic };

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

/// What the world keeps for one registered collider.
struct PhysicsBody {
  Collider* collider = nullptr;
  std::uint32_t serial = 0;
  std::size_t index = 0;
  // Looked at in the next step; a volume that is settled, or out of the simulation because it is
  // inactive or disabled, rests until its node (or an ancestor) or the collider changes.
  bool awake = false;
  // The sync pass that left it settled (see Settled), so that the pass need not ask again.
  std::uint64_t settledPass = 0;
  PhysicsBody* nextOnNode = nullptr;  // the next collider of the same node

  // Which body the collider belongs to, re-read when the world's structure epoch moves on or the
  // node changes parent.
  std::uint64_t epoch = 0;
  const Node* parent = nullptr;
  Ref<Rigidbody> rigidbody;  // on the collider's own node
  const void* owner = nullptr;
  bool primary = false;  // the collider the node's rigid body simulates

  // As built into Bullet.
  std::shared_ptr<btCollisionShape> shape;  // shared by the colliders of the same shape
  std::unique_ptr<btRigidBody> body;
  ColliderShape builtShape;
  BodyKind kind = BodyKind::Static;
  int layer = -1;
  const void* builtOwner = nullptr;
  std::uint64_t tableVersion = 0;
  bool trigger = false;
  bool inWorld = false;
  bool placed = false;  // has a pose in the world, so a move is a move, not a teleport
  bool moved = false;   // a static collider whose node moved: kinematic from then on
  float builtMass = 0;
  bool builtGravity = true;
  bool builtFreeze = false;

  // Static and kinematic: the world pose last given to Bullet. Dynamic: the node's local pose as
  // last written back, so a move by game code shows as a difference.
  Vec3 lastPos{0};
  Quat lastRot = kIdentity;
  // The collider's centre in the node frame, scaled: node position = body position - rot * offset.
  Vec3 offset{0};
  bool reported = false;  // a bad layer or pose was logged once

  // The node's world pose as last worked out, reused while its transform stamp and the collider's
  // centre are unchanged: most volumes of a level never move.
  bool poseKnown = false;
  std::uint64_t poseStamp = 0;
  Vec3 poseCenter{0};
  Vec3 worldScale{1};
  Vec3 worldOrigin{0};
  Quat worldRotation = kIdentity;

  // Kinematic: the velocities Bullet last derived for a body that had not moved in the step
  // (at `stillAt`, for a step of `stillStep` seconds), handed out again while it stays there.
  bool stillKnown = false;
  btScalar stillStep = 0;
  btTransform stillAt;
  btVector3 stillLinear, stillAngular;

  // Kinematic: given a pose or shape since its broadphase bounds were last worked out.
  bool boundsStale = true;

  // Dynamic: fell clear below everything its layer meets, and falls on outside Bullet's step
  // (which takes it for asleep) until something it meets comes near or the game touches it.
  bool clear = false;
  std::uint64_t clearSettings = 0;  // the collider's settings version and
  Vec3 clearScale{1};               // the node's scale when it fell clear
};

// A body that fell clear (see PhysicsWorld::Impl::FallClearOfAll) goes back into Bullet's step.
inline void ReturnToStep(PhysicsBody& e) {
  e.clear = false;
  e.body->forceActivationState(ACTIVE_TAG);
  e.body->setDeactivationTime(0);
}

}  // namespace sky

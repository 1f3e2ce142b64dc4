// Step 1 of the physics world, bringing colliders in line with their nodes, and step 2's
// write-back of dynamic bodies to their nodes.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/Log.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace sky {

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) { return Finite(Vec3(q.x, q.y, q.z)) && std::isfinite(q.w); }

}  // namespace

void PhysicsWorld::Impl::Report(PhysicsBody& e, const std::string& why) {
  if (e.reported) return;
  e.reported = true;
  Log::Error("Physics: " + e.collider->GetNode().Path() + ": " + why + "; the collider stays out of the simulation");
}

// Wakes the bodies resting on `obj`, which is about to leave or change.
void PhysicsWorld::Impl::WakeContacts(const btCollisionObject* obj) {
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    if (m->getBody0() == obj)
      const_cast<btCollisionObject*>(m->getBody1())->activate();
    else if (m->getBody1() == obj)
      const_cast<btCollisionObject*>(m->getBody0())->activate();
  }
}

void PhysicsWorld::Impl::Leave(PhysicsBody& e) {
  if (!e.inWorld) return;
  e.clear = false;
  WakeContacts(e.body.get());
  world.removeRigidBody(e.body.get());
  e.inWorld = false;
  e.placed = false;
  if (e.rigidbody) ++epoch;
}

void PhysicsWorld::Impl::Resolve(PhysicsBody& e) {
  Node& node = e.collider->GetNode();
  e.epoch = epoch;
  e.parent = node.Parent();
  Rigidbody* rb = node.GetComponent<Rigidbody>();
  e.rigidbody = rb;
  e.primary = false;
  if (rb)
    for (Collider* c : node.GetComponents<Collider>())
      if (c->_world && c->IsActiveAndEnabled()) {
        e.primary = c == e.collider;
        break;
      }
  e.owner = rb ? static_cast<const void*>(rb) : &node;
  for (const Node* n = node.Parent(); n && !rb; n = n->Parent())
    if (const Rigidbody* r = n->GetComponent<Rigidbody>()) {
      e.owner = r;
      break;
    }
}

void PhysicsWorld::Impl::Configure(PhysicsBody& e, BodyKind kind, const Rigidbody* rb) {
  btRigidBody& b = *e.body;
  if (kind == BodyKind::Dynamic) {
    const float mass = rb->EffectiveMass();
    btVector3 inertia(0, 0, 0);
    e.shape->calculateLocalInertia(mass, inertia);
    b.setMassProps(mass, inertia);
    e.builtMass = rb->Mass();
  } else {
    b.setMassProps(0, btVector3(0, 0, 0));
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
  }
  int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (e.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (kind == BodyKind::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
  if (kind == BodyKind::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b.setCollisionFlags(flags);
  b.forceActivationState(kind == BodyKind::Kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  b.updateInertiaTensor();
  if (kind == BodyKind::Dynamic) {
    const float r = SmallestHalfExtent(e.builtShape);
    b.setCcdMotionThreshold(r);
    b.setCcdSweptSphereRadius(r * 0.8f);
    ApplyGravity(e, rb->UseGravity());
    b.setAngularFactor(rb->FreezeRotation() ? 0.0f : 1.0f);
    e.builtFreeze = rb->FreezeRotation();
  } else {
    b.setCcdMotionThreshold(0);
  }
}

void PhysicsWorld::Impl::ApplyGravity(PhysicsBody& e, bool useGravity) {
  btRigidBody& b = *e.body;
  if (useGravity) {
    b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(world.getGravity());
  } else {
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.setGravity(btVector3(0, 0, 0));
  }
  e.builtGravity = useGravity;
}

// Settled: a volume without a rigid body, or on a kinematic one, whose pose, shape and settings
// are all as built (most of a level) has nothing to bring in line. Checked apart from the full
// sync, which is costly to enter, because it holds for almost every volume in almost every step.
// (A rigid body turning dynamic wakes its colliders.)
bool PhysicsWorld::Impl::Settled(const PhysicsBody& e) const {
  if (!e.inWorld || !e.poseKnown) return false;
  const Collider& c = *e.collider;
  const Rigidbody* rb = e.rigidbody.Get();
  if (rb && (!rb->IsKinematic() || e.kind != BodyKind::Kinematic)) return false;
  return AsBuilt(e) && c.GetNode().TransformStamp() == e.poseStamp && c.Center() == e.poseCenter &&
         SameSize(c.ShapeFor(e.worldScale), e.builtShape);
}

// The collider is enabled, and its body's owner, its node's parent and layer, its trigger flag
// and the layer table are those it was last built with.
bool PhysicsWorld::Impl::AsBuilt(const PhysicsBody& e) const {
  const Collider& c = *e.collider;
  const Node& node = c.GetNode();
  return e.epoch == epoch && c.IsActiveAndEnabled() && node.Parent() == e.parent && node.Layer() == e.layer &&
         c.IsTrigger() == e.trigger && e.owner == e.builtOwner && layers.Version() == e.tableVersion;
}

// Step 1 for one collider.
void PhysicsWorld::Impl::Sync(PhysicsBody& e) {
  // Almost every collider looked at has moved with its node, which Settled would find out last.
  if (e.poseKnown && e.collider->GetNode().TransformStamp() != e.poseStamp) {
    SyncChanged(e);
    return;
  }
  if (Settled(e)) {
    e.settledPass = syncPass;
    return;
  }
  SyncChanged(e);
}

// After SyncChanged has brought a collider in line, all that Settled asks holds but the one
// thing that depends on its kind: whether it is simulated.
void PhysicsWorld::Impl::NoteSettled(PhysicsBody& e, const Rigidbody* rb) {
  if (!rb || (rb->IsKinematic() && e.kind == BodyKind::Kinematic)) e.settledPass = syncPass;
}

void PhysicsWorld::Impl::SyncChanged(PhysicsBody& e) {
  Collider& c = *e.collider;
  Node& node = c.GetNode();
  if (e.clear) {
    if (StillClear(e)) return;
    ReturnToStep(e);  // before what changed is brought in line
  }
  if (!c.IsActiveAndEnabled()) {
    Leave(e);
    return;
  }
  if (e.epoch != epoch || node.Parent() != e.parent) Resolve(e);

  const int layer = node.Layer();
  if (!LayerTable::Valid(layer)) {
    Report(e, "layer " + std::to_string(layer) + " is not 0 to 31");
    Leave(e);
    return;
  }
  const std::uint64_t stamp = node.TransformStamp();
  const bool poseChanged = !e.poseKnown || stamp != e.poseStamp || c.Center() != e.poseCenter;
  if (poseChanged) {
    const Mat4 m = node.LocalToWorld();
    const Vec3 worldScale(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
    const Vec3 worldOrigin(m * Vec4(c.Center(), 1.0f));
    const Quat worldRotation = node.Rotation();
    if (!Finite(worldOrigin) || !Finite(worldRotation) || !Finite(worldScale)) {
      e.poseKnown = false;
      Report(e, "its world pose is not finite");
      Leave(e);
      return;
    }
    e.poseKnown = true;
    e.poseStamp = stamp;
    e.poseCenter = c.Center();
    e.worldScale = worldScale;
    e.worldOrigin = worldOrigin;
    e.worldRotation = worldRotation;
  }
  const Vec3& scale = e.worldScale;
  const Vec3& origin = e.worldOrigin;
  const Quat& rot = e.worldRotation;
  e.reported = false;
  const ColliderShape shape = c.ShapeFor(scale);
  Rigidbody* rb = e.rigidbody.Get();
  // Settled: a volume without a rigid body whose pose, shape and settings are all as built (most
  // of a level) has nothing to bring in line.
  if (!poseChanged && !rb && e.inWorld && layer == e.layer && c.IsTrigger() == e.trigger && e.owner == e.builtOwner &&
      layers.Version() == e.tableVersion && SameSize(shape, e.builtShape)) {
    e.settledPass = syncPass;
    return;
  }
  e.offset = scale * c.Center();

  BodyKind kind = BodyKind::Static;
  if (rb)
    kind = !rb->IsKinematic() && e.primary ? BodyKind::Dynamic : BodyKind::Kinematic;
  else if (e.moved || (e.placed && (origin != e.lastPos || rot != e.lastRot)))
    kind = BodyKind::Kinematic;
  if (!rb && kind == BodyKind::Kinematic) e.moved = true;

  const bool trigger = c.IsTrigger();
  const bool shapeChanged = !e.shape || !SameSize(shape, e.builtShape);
  const bool wasPlaced = e.placed;
  const BodyKind oldKind = e.kind;
  const bool rebuild = !e.inWorld || shapeChanged || kind != e.kind || layer != e.layer || e.owner != e.builtOwner ||
                       trigger != e.trigger || layers.Version() != e.tableVersion;
  if (rebuild) {
    if (e.inWorld) {
      WakeContacts(e.body.get());
      world.removeRigidBody(e.body.get());
      e.inWorld = false;
    } else if (e.rigidbody) {
      ++epoch;  // another collider of this body may have been the one it simulates
    }
    if (shapeChanged) {
      std::shared_ptr<btCollisionShape> fresh = shapes.Shared(shape);
      if (!e.body) {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, fresh.get());
        info.m_angularDamping = 0.05f;
        info.m_linearSleepingThreshold = 0.1f;
        info.m_angularSleepingThreshold = 0.1f;
        e.body = std::make_unique<btRigidBody>(info);
        e.body->setUserPointer(&e);
      } else {
        e.body->setCollisionShape(fresh.get());
        e.boundsStale = true;
      }
      e.shape = std::move(fresh);
      e.builtShape = shape;
    }
    e.kind = kind;
    e.layer = layer;
    e.builtOwner = e.owner;
    e.trigger = trigger;
    e.tableVersion = layers.Version();
    Configure(e, kind, rb);
  }

  if (kind == BodyKind::Dynamic) {
    const bool teleport = !wasPlaced || (rebuild && oldKind != BodyKind::Dynamic) ||
                          node.LocalPosition() != e.lastPos || node.LocalRotation() != e.lastRot;
    if (teleport) {
      const btTransform target(ToBt(rot), ToBt(origin));
      e.body->setWorldTransform(target);
      e.body->setInterpolationWorldTransform(target);
      e.body->activate(true);
      e.lastPos = node.LocalPosition();
      e.lastRot = node.LocalRotation();
    }
    if (rebuild && oldKind != BodyKind::Dynamic) {
      e.body->setLinearVelocity(ToBt(rb->_velocity));
      e.body->setAngularVelocity(btVector3(0, 0, 0));
      rb->_velocityDirty = false;
    }
    SyncRigidbody(e, *rb);
  } else if (!wasPlaced || origin != e.lastPos || rot != e.lastRot) {
    // A kinematic body that was already placed moves there, so Bullet derives its velocity.
    // Most keep their turn as they move, and then keep the basis it gave last time (nothing
    // but this line poses a body that is not simulated).
    const bool turned = !wasPlaced || rebuild || rot != e.lastRot;
    const btTransform target = turned ? btTransform(ToBt(rot), ToBt(origin))
                                      : btTransform(e.body->getWorldTransform().getBasis(), ToBt(origin));
    e.body->setWorldTransform(target);
    e.boundsStale = true;
    if (!wasPlaced || kind == BodyKind::Static) e.body->setInterpolationWorldTransform(target);
    e.lastPos = origin;
    e.lastRot = rot;
  }

  if (!e.inWorld) {
    if (kind == BodyKind::Static)
      newStatic.push_back(&e);
    else
      world.addRigidBody(e.body.get(), static_cast<int>(LayerMaskOf(layer)),
                         static_cast<int>(layers.Table().MaskOf(layer)));
    e.inWorld = true;
    e.placed = true;
  }
  NoteSettled(e, rb);
}

// Bullet puts each new volume into its tree beside the nearest one it finds walking down, so
// volumes laid out in order (a track along z) would build a list, at a cost of the square of
// their count. The static volumes of a step go in spread out instead: ordered along a Morton
// curve over their bounds, then taken median first, quartiles next and so on.
void PhysicsWorld::Impl::AddNewStatics() {
  if (newStatic.empty()) return;
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (const PhysicsBody* e : newStatic) {
    lo = glm::min(lo, e->lastPos);
    hi = glm::max(hi, e->lastPos);
  }
  const Vec3 scale = 1023.0f / glm::max(hi - lo, Vec3(1e-6f));
  auto spread = [](std::uint32_t v) {  // 10 bits to every third of 30
    v = (v | (v << 16)) & 0x030000FF;
    v = (v | (v << 8)) & 0x0300F00F;
    v = (v | (v << 4)) & 0x030C30C3;
    return (v | (v << 2)) & 0x09249249;
  };
  keyed.clear();
  for (PhysicsBody* e : newStatic) {
    const glm::uvec3 q(glm::clamp((e->lastPos - lo) * scale, Vec3(0), Vec3(1023)));
    keyed.push_back({(spread(q.x) << 2) | (spread(q.y) << 1) | spread(q.z), e->index, e});
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
  int bits = 0;
  while ((std::size_t{1} << bits) < keyed.size()) ++bits;
  for (std::size_t i = 0; i < (std::size_t{1} << bits); ++i) {
    std::size_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    if (r >= keyed.size()) continue;
    PhysicsBody& e = *keyed[r].body;
    world.addRigidBody(e.body.get(), static_cast<int>(LayerMaskOf(e.layer)),
                       static_cast<int>(layers.Table().MaskOf(e.layer)));
  }
  // They went into the broadphase's resting tree in this order; a batch this large keeps that
  // tree balanced, so it need not be rebuilt for them.
  if (newStatic.size() >= kSpreadBatch) balancedLeaves += static_cast<int>(newStatic.size());
  newStatic.clear();
}

// A clear body whose node only moved by its fall, and whose collider and rigid body game code
// has left alone, has nothing to sync. (A change of an ancestor's scale waits until it is back.)
bool PhysicsWorld::Impl::StillClear(const PhysicsBody& e) const {
  const Collider& c = *e.collider;
  const Node& node = c.GetNode();
  const Rigidbody* rb = e.rigidbody.Get();
  return rb && !rb->IsKinematic() && !rb->_velocityDirty && rb->_pendingForce == Vec3(0) && rb->Mass() == e.builtMass &&
         rb->UseGravity() == e.builtGravity && rb->FreezeRotation() == e.builtFreeze && AsBuilt(e) &&
         c.SettingsVersion() == e.clearSettings && node.LocalScale() == e.clearScale &&
         node.LocalPosition() == e.lastPos && node.LocalRotation() == e.lastRot;
}

// A dynamic body that is falling, is in no broadphase pair and is below everything its layer
// meets, with every resting volume counted, can only fall further from all of it: it stays
// clear until something comes within reach of it (see MovingWorld::ReturnNear). Bullet's step
// then does nothing with it (it does not move what it takes for asleep), and it falls on here.
void PhysicsWorld::Impl::FallClearOfAll() {
  if (world.Simulated() == 0) return;
  broadphase.BeginQueries();
  for (PhysicsBody* e : awake) {
    if (!e->inWorld || e->kind != BodyKind::Dynamic || e->clear || !e->body->isActive()) continue;
    btRigidBody& b = *e->body;
    if (b.getLinearVelocity().y() >= 0 || b.getGravity().y() >= 0) continue;
    const btBroadphaseProxy* proxy = b.getBroadphaseHandle();
    if (!proxy || !broadphase.FarBelowAllItMeets(*proxy, kClearGap) || broadphase.Paired(*proxy)) continue;
    b.forceActivationState(DISABLE_SIMULATION);
    e->clear = true;
    e->clearSettings = e->collider->SettingsVersion();
    e->clearScale = e->collider->GetNode().LocalScale();
  }
}

// One step of a clear body's fall, moved as Bullet moves a body that nothing touches: gravity
// into its velocity, then its velocities into its pose.
void PhysicsWorld::Impl::FallOn(PhysicsBody& e) {
  btRigidBody& b = *e.body;
  b.setLinearVelocity(b.getLinearVelocity() + b.getGravity() * kStep);
  btTransform next;
  btTransformUtil::integrateTransform(b.getWorldTransform(), b.getLinearVelocity(), b.getAngularVelocity(), kStep,
                                      next);
  b.setWorldTransform(next);
  b.setInterpolationWorldTransform(next);
}

void PhysicsWorld::Impl::SyncRigidbody(PhysicsBody& e, Rigidbody& rb) {
  btRigidBody& b = *e.body;
  if (rb.Mass() != e.builtMass) {
    const float mass = rb.EffectiveMass();
    btVector3 inertia(0, 0, 0);
    e.shape->calculateLocalInertia(mass, inertia);
    b.setMassProps(mass, inertia);
    b.updateInertiaTensor();
    e.builtMass = rb.Mass();
  }
  if (rb.UseGravity() != e.builtGravity) {
    ApplyGravity(e, rb.UseGravity());
    b.activate(true);
  }
  if (rb.FreezeRotation() != e.builtFreeze) {
    b.setAngularFactor(rb.FreezeRotation() ? 0.0f : 1.0f);
    if (rb.FreezeRotation()) b.setAngularVelocity(btVector3(0, 0, 0));
    e.builtFreeze = rb.FreezeRotation();
  }
  if (rb._velocityDirty) {
    b.setLinearVelocity(ToBt(rb._velocity));
    b.activate(true);
    rb._velocityDirty = false;
  }
  if (rb._pendingForce != Vec3(0)) {
    b.applyCentralForce(ToBt(rb._pendingForce));
    b.activate(true);
    rb._pendingForce = Vec3(0);
  }
}

// Step 2, after the simulation: dynamic poses and velocities back to nodes and rigid bodies.
void PhysicsWorld::Impl::WriteBack() {
  // Dynamic bodies rest only while asleep, and the awake list is in the order of `bodies`.
  for (PhysicsBody* ep : awake) {
    PhysicsBody& e = *ep;
    if (!e.inWorld || e.kind != BodyKind::Dynamic) continue;
    if (e.clear) FallOn(e);
    Rigidbody* rb = e.rigidbody.Get();
    if (rb && !rb->_velocityDirty) rb->_velocity = FromBt(e.body->getLinearVelocity());
    if (!e.body->isActive() && !e.clear) continue;
    Node& node = e.collider->GetNode();
    const btTransform& t = e.body->getWorldTransform();
    const Quat rot = FromBt(t.getRotation());
    node.SetRotation(rot);
    node.SetPosition(FromBt(t.getOrigin()) - rot * e.offset);
    e.lastPos = node.LocalPosition();
    e.lastRot = node.LocalRotation();
  }
}

// A dynamic body that Bullet has put to sleep, whose node, collider and rigid body are as the
// last sync left them, has nothing to bring in line until one of them changes (each reports it)
// or the simulation wakes it (see WakeStirred).
bool PhysicsWorld::Impl::Asleep(const PhysicsBody& e) const {
  if (!e.inWorld || e.kind != BodyKind::Dynamic || e.clear || !e.poseKnown ||
      e.body->getActivationState() != ISLAND_SLEEPING)
    return false;
  const Collider& c = *e.collider;
  const Node& node = c.GetNode();
  const Rigidbody* rb = e.rigidbody.Get();
  return rb && !rb->IsKinematic() && !rb->_velocityDirty && rb->_pendingForce == Vec3(0) && rb->Mass() == e.builtMass &&
         rb->UseGravity() == e.builtGravity && rb->FreezeRotation() == e.builtFreeze && AsBuilt(e) &&
         node.TransformStamp() == e.poseStamp && c.Center() == e.poseCenter &&
         SameSize(c.ShapeFor(e.worldScale), e.builtShape) && node.LocalPosition() == e.lastPos &&
         node.LocalRotation() == e.lastRot;
}

// Bodies that the step woke (a solid volume that moves reached a sleeper, or what it rested on
// went) are written back like every other awake one, in the order of `bodies`.
void PhysicsWorld::Impl::WakeStirred() {
  bool woke = false;
  world.ForEachSimulated([&](btCollisionObject& o) {
    auto* e = static_cast<PhysicsBody*>(o.getUserPointer());
    if (e && !e->awake && o.getActivationState() != ISLAND_SLEEPING) {
      Wake(*e);
      woke = true;
    }
  });
  if (woke)
    std::sort(awake.begin(), awake.end(),
              [](const PhysicsBody* a, const PhysicsBody* b) { return a->index < b->index; });
}

// Depth first, parents before children, without a call per node, past subtrees without colliders.
void PhysicsWorld::Impl::WakeSubtree(const Node& node) {
  if (!node._physicsBelow) return;
  wakeStack.clear();
  wakeStack.push_back(&node);
  while (!wakeStack.empty()) {
    const Node* n = wakeStack.back();
    wakeStack.pop_back();
    for (PhysicsBody* b = n->_physicsBodies; b; b = b->nextOnNode) Wake(*b);
    const auto& children = n->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->_physicsBelow) wakeStack.push_back(it->get());
  }
}

// Step 1 for the colliders that may have changed since the last step, in the order of
// `bodies`: the same calls a walk over every collider would make, since a resting one would
// find nothing to do.
void PhysicsWorld::Impl::SyncAwake() {
  ++syncPass;
  engine.scene.TakeChangedNodes(changed);
  for (const Node* n : changed) WakeSubtree(*n);
  const std::uint64_t epochBefore = epoch;
  const std::uint64_t tableBefore = layers.Version();
  if (epochBefore != syncedEpoch || tableBefore != syncedTable)
    for (auto& e : bodies) Wake(*e);
  const auto byIndex = [](const PhysicsBody* a, const PhysicsBody* b) { return a->index < b->index; };
  // Usually in order already: colliders wake in the order they were added.
  if (!std::is_sorted(awake.begin(), awake.end(), byIndex)) std::sort(awake.begin(), awake.end(), byIndex);
  for (PhysicsBody* e : awake) Sync(*e);
  AddNewStatics();
  // A pass that moved neither on left each collider it settled as it was.
  const bool quiet = epoch == epochBefore && layers.Version() == tableBefore;
  std::erase_if(awake, [this, quiet](PhysicsBody* e) {
    const bool known = quiet && e->settledPass == syncPass;
    assert(!known || Settled(*e));
    const bool rest = known || Settled(*e) || Asleep(*e) || (!e->inWorld && !e->collider->IsActiveAndEnabled());
    if (rest) e->awake = false;
    return rest;
  });
  // A change of either during this pass unsettles the colliders synced before it.
  syncedEpoch = epochBefore;
  syncedTable = tableBefore;
}

}  // namespace sky

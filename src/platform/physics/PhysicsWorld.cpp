#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Node.h"

namespace sky {

namespace {

enum class BodyKind { Static, Kinematic, Dynamic };

// Smallest extent a shape is built with: degenerate sizes from data must not reach Bullet.
constexpr float kMinExtent = 1e-4f;
// Slack on the step accumulator so a frame of exactly 1/60 s runs exactly one step.
constexpr double kStepSlack = 1e-6;
// Below this many volumes a rebuilt tree is finished bottom up, which costs the cube of the count.
constexpr int kBottomUpLeaves = 32;

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) { return Finite(Vec3(q.x, q.y, q.z)) && std::isfinite(q.w); }

std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& s) {
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      return std::make_unique<btBoxShape>(ToBt(glm::max(s.dims, Vec3(kMinExtent))));
    case ColliderShape::Kind::Sphere:
      return std::make_unique<btSphereShape>(std::max(s.dims.x, kMinExtent));
    case ColliderShape::Kind::Capsule: {
      const float radius = std::max(s.dims.x, kMinExtent);
      const float cylinder = std::max(s.dims.y - 2 * radius, 0.0f);
      switch (static_cast<int>(s.dims.z)) {
        case 0:
          return std::make_unique<btCapsuleShapeX>(radius, cylinder);
        case 2:
          return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
        default:
          return std::make_unique<btCapsuleShape>(radius, cylinder);
      }
    }
  }
  return nullptr;
}

// Half the smallest extent: how far a dynamic body may move in a step before sweeping kicks in.
float SmallestHalfExtent(const ColliderShape& s) {
  switch (s.kind) {
    case ColliderShape::Kind::Box:
      return std::max(std::min({s.dims.x, s.dims.y, s.dims.z}), kMinExtent);
    case ColliderShape::Kind::Sphere:
    case ColliderShape::Kind::Capsule:
      return std::max(s.dims.x, kMinExtent);
  }
  return kMinExtent;
}

}  // namespace

/// What the world keeps for one registered collider.
struct PhysicsBody {
  Collider* collider = nullptr;
  std::uint32_t serial = 0;
  std::size_t index = 0;

  // Which body the collider belongs to, re-read when the world's structure epoch moves on or the
  // node changes parent.
  std::uint64_t epoch = 0;
  const Node* parent = nullptr;
  Ref<Rigidbody> rigidbody;  // on the collider's own node
  const void* owner = nullptr;
  bool primary = false;  // the collider the node's rigid body simulates

  // As built into Bullet.
  std::unique_ptr<btCollisionShape> shape;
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
};

namespace {

// Layers first, then the pairs that can never produce anything: two colliders of one body, and two
// bodies that neither move by simulation nor sense (solid static or kinematic against the same).
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    const auto* a =
        static_cast<const PhysicsBody*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    const auto* b =
        static_cast<const PhysicsBody*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    if (!a || !b) return true;
    if (a->builtOwner == b->builtOwner) return false;
    return a->trigger || b->trigger || a->kind == BodyKind::Dynamic || b->kind == BodyKind::Dynamic;
  }
};

struct Candidate {
  std::uint64_t key;
  bool penetrating;
  PhysicsBody* lo;
  PhysicsBody* hi;
};

struct Enter {
  Ref<Collider> a;
  Ref<Collider> b;
  int layerA;
  int layerB;
};

}  // namespace

struct PhysicsWorld::Impl {
  explicit Impl(Engine& e)
      : engine(e),
        layers(e.Get<PhysicsLayers>()),
        dispatcher(&config),
        world(&dispatcher, &broadphase, &solver, &config) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static bodies never move (a moved one turns kinematic), so only active bodies need new bounds.
    world.setForceUpdateAllAabbs(false);
    // Moving volumes are paired in one tree-against-tree pass per step rather than one query each.
    broadphase.m_deferedcollide = true;
  }

  ~Impl() {
    for (auto& e : bodies) {
      if (e->inWorld) world.removeRigidBody(e->body.get());
      e->collider->_world = nullptr;
      e->collider->_body = nullptr;
    }
    bodies.clear();
  }

  void Report(PhysicsBody& e, const std::string& why) {
    if (e.reported) return;
    e.reported = true;
    Log::Error("Physics: " + e.collider->GetNode().Path() + ": " + why + "; the collider stays out of the simulation");
  }

  // Wakes the bodies resting on `obj`, which is about to leave or change.
  void WakeContacts(const btCollisionObject* obj) {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if (m->getBody0() == obj)
        const_cast<btCollisionObject*>(m->getBody1())->activate();
      else if (m->getBody1() == obj)
        const_cast<btCollisionObject*>(m->getBody0())->activate();
    }
  }

  void Leave(PhysicsBody& e) {
    if (!e.inWorld) return;
    WakeContacts(e.body.get());
    world.removeRigidBody(e.body.get());
    e.inWorld = false;
    e.placed = false;
    if (e.rigidbody) ++epoch;
  }

  void Resolve(PhysicsBody& e) {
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
    e.owner = &node;
    for (const Node* n = &node; n; n = n->Parent())
      if (const Rigidbody* r = n->GetComponent<Rigidbody>()) {
        e.owner = r;
        break;
      }
  }

  void Configure(PhysicsBody& e, BodyKind kind, const Rigidbody* rb) {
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

  void ApplyGravity(PhysicsBody& e, bool useGravity) {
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

  // Settled: a volume without a rigid body whose pose, shape and settings are all as built (most
  // of a level) has nothing to bring in line. Checked apart from the full sync, which is costly
  // to enter, because it holds for almost every volume in almost every step.
  bool Settled(const PhysicsBody& e) const {
    if (!e.inWorld || !e.poseKnown || e.epoch != epoch) return false;
    const Collider& c = *e.collider;
    const Node& node = c.GetNode();
    return c.IsActiveAndEnabled() && node.Parent() == e.parent && !e.rigidbody.Get() && node.Layer() == e.layer &&
           node.TransformStamp() == e.poseStamp && c.Center() == e.poseCenter && c.IsTrigger() == e.trigger &&
           e.owner == e.builtOwner && layers.Version() == e.tableVersion && c.ShapeFor(e.worldScale) == e.builtShape;
  }

  // Step 1 for one collider.
  void Sync(PhysicsBody& e) {
    if (Settled(e)) return;
    SyncChanged(e);
  }

  void SyncChanged(PhysicsBody& e) {
    Collider& c = *e.collider;
    Node& node = c.GetNode();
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
        layers.Version() == e.tableVersion && shape == e.builtShape)
      return;
    e.offset = scale * c.Center();

    BodyKind kind = BodyKind::Static;
    if (rb)
      kind = !rb->IsKinematic() && e.primary ? BodyKind::Dynamic : BodyKind::Kinematic;
    else if (e.moved || (e.placed && (origin != e.lastPos || rot != e.lastRot)))
      kind = BodyKind::Kinematic;
    if (!rb && kind == BodyKind::Kinematic) e.moved = true;

    const bool trigger = c.IsTrigger();
    const bool shapeChanged = !e.shape || !(shape == e.builtShape);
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
        std::unique_ptr<btCollisionShape> fresh = MakeShape(shape);
        if (!e.body) {
          btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, fresh.get());
          info.m_angularDamping = 0.05f;
          info.m_linearSleepingThreshold = 0.1f;
          info.m_angularSleepingThreshold = 0.1f;
          e.body = std::make_unique<btRigidBody>(info);
          e.body->setUserPointer(&e);
        } else {
          e.body->setCollisionShape(fresh.get());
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
      const btTransform target(ToBt(rot), ToBt(origin));
      const bool teleport = !wasPlaced || (rebuild && oldKind != BodyKind::Dynamic) ||
                            node.LocalPosition() != e.lastPos || node.LocalRotation() != e.lastRot;
      if (teleport) {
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
      const btTransform target(ToBt(rot), ToBt(origin));
      e.body->setWorldTransform(target);
      if (!wasPlaced || kind == BodyKind::Static) e.body->setInterpolationWorldTransform(target);
      e.lastPos = origin;
      e.lastRot = rot;
    }

    if (!e.inWorld) {
      world.addRigidBody(e.body.get(), static_cast<int>(LayerMaskOf(layer)),
                         static_cast<int>(layers.Table().MaskOf(layer)));
      e.inWorld = true;
      e.placed = true;
    }
  }

  void SyncRigidbody(PhysicsBody& e, Rigidbody& rb) {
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
  void WriteBack() {
    for (auto& ep : bodies) {
      PhysicsBody& e = *ep;
      if (!e.inWorld || e.kind != BodyKind::Dynamic) continue;
      Rigidbody* rb = e.rigidbody.Get();
      if (rb && !rb->_velocityDirty) rb->_velocity = FromBt(e.body->getLinearVelocity());
      if (!e.body->isActive()) continue;
      Node& node = e.collider->GetNode();
      const btTransform& t = e.body->getWorldTransform();
      const Quat rot = FromBt(t.getRotation());
      node.SetRotation(rot);
      node.SetPosition(FromBt(t.getOrigin()) - rot * e.offset);
      e.lastPos = node.LocalPosition();
      e.lastRot = node.LocalRotation();
    }
  }

  // Step 3: pairs touching now against those touching after the last step. A pair begins on a
  // contact point at distance <= 0 and lasts while its manifold keeps any point, which keeps
  // grazing contacts from flickering.
  void CollectEnters() {
    candidates.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int points = m->getNumContacts();
      if (points == 0) continue;
      auto* a = static_cast<PhysicsBody*>(m->getBody0()->getUserPointer());
      auto* b = static_cast<PhysicsBody*>(m->getBody1()->getUserPointer());
      if (!a || !b || (!a->trigger && !b->trigger)) continue;
      if (!layers.Table().Meet(a->layer, b->layer)) continue;
      bool penetrating = false;
      for (int j = 0; j < points && !penetrating; ++j) penetrating = m->getContactPoint(j).getDistance() <= 0;
      if (a->serial > b->serial) std::swap(a, b);
      candidates.push_back({(std::uint64_t{a->serial} << 32) | b->serial, penetrating, a, b});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
    next.clear();
    enters.clear();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      Candidate c = candidates[i];
      while (i + 1 < candidates.size() && candidates[i + 1].key == c.key) c.penetrating |= candidates[++i].penetrating;
      const bool was = std::binary_search(touching.begin(), touching.end(), c.key);
      if (!was && !c.penetrating) continue;
      next.push_back(c.key);
      if (!was)
        enters.push_back({Ref<Collider>(c.lo->collider), Ref<Collider>(c.hi->collider), c.lo->layer, c.hi->layer});
    }
    touching.swap(next);
  }

  // OnTriggerEnter(other) on each live, enabled component of `self`'s node, until the node or
  // `other` is destroyed.
  void Deliver(Collider& self, Collider& other) {
    const Ref<Node> node(self.GetNode());
    const Ref<Collider> otherRef(other);
    scratch.clear();
    for (const auto& c : self.GetNode().Components()) scratch.emplace_back(c.get());
    for (const Ref<Component>& r : scratch) {
      if (!node || !otherRef) break;
      Component* c = r.Get();
      if (c && c->IsActiveAndEnabled()) c->OnTriggerEnter(*otherRef.Get());
    }
  }

  void DispatchEnters() {
    dispatching = true;
    for (std::size_t i = 0; i < enters.size(); ++i) {
      Collider* a = enters[i].a.Get();
      Collider* b = enters[i].b.Get();
      if (!a || !b) continue;
      if (engine.trace.Enabled())
        engine.trace.Emit("trigger_enter", {{"a", a->GetNode().Path()},
                                            {"b", b->GetNode().Path()},
                                            {"layer_a", enters[i].layerA},
                                            {"layer_b", enters[i].layerB}});
      Deliver(*a, *b);
      a = enters[i].a.Get();
      b = enters[i].b.Get();
      if (a && b) Deliver(*b, *a);
    }
    dispatching = false;
  }

  void Step() {
    if (dispatching) {
      Log::Error("Physics: Step called from a trigger handler; ignored");
      return;
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) Sync(*bodies[i]);
    world.stepSimulation(kStep, 0, kStep);
    RebalanceStaticTree();
    WriteBack();
    CollectEnters();
    ++stepCount;
    DispatchEnters();
  }

  // Bullet moves volumes that stopped moving into its fixed tree one insert at a time; volumes
  // laid out in order (a track along z) make that tree a list, and every moving volume then
  // walks it. Rebuild it top-down whenever it has changed by more than a few volumes.
  void RebalanceStaticTree() {
    const int leaves = broadphase.m_sets[1].m_leaves;
    const int change = std::abs(leaves - balancedLeaves);
    if (change <= std::max(16, balancedLeaves / 8)) return;
    broadphase.m_sets[1].optimizeTopDown(kBottomUpLeaves);
    balancedLeaves = leaves;
  }

  void FrameHook() {
    accumulator += engine.time.DeltaTime();
    int steps = 0;
    while (accumulator + kStepSlack >= kStep) {
      if (steps == kMaxStepsPerFrame) {
        accumulator = 0;
        break;
      }
      accumulator -= kStep;
      Step();
      ++steps;
    }
  }

  Engine& engine;
  PhysicsLayers& layers;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  PairFilter filter;

  std::vector<std::unique_ptr<PhysicsBody>> bodies;
  std::uint32_t nextSerial = 1;
  std::uint64_t epoch = 1;
  double accumulator = 0;
  std::int64_t stepCount = 0;
  int balancedLeaves = 0;
  bool dispatching = false;

  std::vector<Candidate> candidates;
  std::vector<std::uint64_t> touching;  // sorted pair keys
  std::vector<std::uint64_t> next;
  std::vector<Enter> enters;
  std::vector<Ref<Component>> scratch;
};

PhysicsWorld::PhysicsWorld(Engine& engine) : _impl(std::make_unique<Impl>(engine)) {
  engine.AddHook(FrameStage::Physics, [this] { _impl->FrameHook(); });
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step() { _impl->Step(); }
std::int64_t PhysicsWorld::StepCount() const { return _impl->stepCount; }

Vec3 PhysicsWorld::Gravity() const { return FromBt(_impl->world.getGravity()); }

void PhysicsWorld::SetGravity(const Vec3& gravity) {
  _impl->world.setGravity(ToBt(gravity));
  for (auto& e : _impl->bodies)
    if (e->inWorld && e->kind == BodyKind::Dynamic) e->body->activate(true);
}

bool PhysicsWorld::InSimulation(const Collider& collider) const { return collider._body && collider._body->inWorld; }

int PhysicsWorld::BodyCount() const {
  int n = 0;
  for (const auto& e : _impl->bodies) n += e->inWorld ? 1 : 0;
  return n;
}

void PhysicsWorld::Add(Collider& collider) {
  if (collider._world) return;
  auto e = std::make_unique<PhysicsBody>();
  e->collider = &collider;
  e->serial = _impl->nextSerial++;
  e->index = _impl->bodies.size();
  collider._world = this;
  collider._body = e.get();
  _impl->bodies.push_back(std::move(e));
}

void PhysicsWorld::Remove(Collider& collider) {
  PhysicsBody* e = collider._body;
  if (collider._world != this || !e) return;
  _impl->Leave(*e);
  if (e->rigidbody.Raw()) ++_impl->epoch;
  collider._world = nullptr;
  collider._body = nullptr;
  auto& list = _impl->bodies;
  const std::size_t i = e->index;
  if (i + 1 != list.size()) {
    std::swap(list[i], list.back());
    list[i]->index = i;
  }
  list.pop_back();
}

void PhysicsWorld::StructureChanged() { ++_impl->epoch; }

}  // namespace sky

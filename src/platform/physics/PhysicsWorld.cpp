#include "platform/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/Log.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/physics/Broadphase.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace sky {

namespace {

enum class BodyKind { Static, Kinematic, Dynamic };

// Smallest extent a shape is built with: degenerate sizes from data must not reach Bullet.
constexpr float kMinExtent = 1e-4f;
// Relative size change below which a shape counts as unchanged (see SameSize).
constexpr float kSizeTolerance = 1e-5f;
// Slack on the step accumulator so a frame of exactly 1/60 s runs exactly one step.
constexpr double kStepSlack = 1e-6;
// Below this many volumes a rebuilt tree is finished bottom up, which costs the cube of the count.
constexpr int kBottomUpLeaves = 32;
// New static volumes of one step from this many on are added spread out (see AddNewStatics).
constexpr std::size_t kSpreadBatch = 64;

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

// The same shape for the simulation: sizes equal but for rounding. A node's world scale comes from
// the lengths of its matrix's axes, which a rotation alone leaves a unit in the last place off 1;
// rebuilding the body for that would drop its contacts and re-add it every step it turns.
inline bool SameSize(const ColliderShape& a, const ColliderShape& b) {
  if (a == b) return true;  // almost always
  if (a.kind != b.kind) return false;
  for (int i = 0; i < 3; ++i) {
    const float x = a.dims[i], y = b.dims[i];
    if (!(std::abs(x - y) <= kSizeTolerance * std::max(std::abs(x), std::abs(y)))) return false;
  }
  return true;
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

namespace {

// A body that fell clear (see PhysicsWorld::Impl::FallClearOfAll) goes back into Bullet's step.
void ReturnToStep(PhysicsBody& e) {
  e.clear = false;
  e.body->forceActivationState(ACTIVE_TAG);
  e.body->setDeactivationTime(0);
}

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

// Bullet's world walks every collision object several times a step (bounds, kinematic state,
// islands), though volumes that never move only need it once. This one walks the bodies that can
// move, in the world's own array order, so each step does exactly what the full walks would: a
// static body sleeps from the moment it is added and keeps the island tags they would give it.
class MovingWorld final : public btDiscreteDynamicsWorld {
 public:
  MovingWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
              btCollisionConfiguration* config)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);
  }

  void addRigidBody(btRigidBody* body, int group, int mask) override {
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    if (body->getMotionState()) _motionStates = true;
    // Bullet gives a new proxy bounds without the contact margin that a step's update adds.
    if (auto* e = static_cast<PhysicsBody*>(body->getUserPointer())) e->boundsStale = true;
    if (body->isStaticObject()) {
      // What every step's island pass leaves on a static body.
      body->setIslandTag(-1);
      body->setCompanionId(-2);
      body->setHitFraction(1);
    } else {
      _moving.push_back(body);
      if (!body->isKinematicObject()) ++_simulated;
    }
    _sorted = false;
  }
  void removeRigidBody(btRigidBody* body) override {
    btDiscreteDynamicsWorld::removeRigidBody(body);
    if (const auto it = std::find(_moving.begin(), _moving.end(), body); it != _moving.end()) {
      _moving.erase(it);
      if (!body->isKinematicObject()) --_simulated;
    }
    _sorted = false;  // removal moves the last object into the gap
  }

  // Bullet's sweeps for fast bodies take only solid volumes; the broadphase is told so for their
  // length, and spares itself the walks that could only find volumes that sense.
  void integrateTransforms(btScalar timeStep) override {
    SolidSweeps only(*this);
    SkipIdleSweeps skip(*this, timeStep);
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
  }
  void createPredictiveContacts(btScalar timeStep) override {
    SolidSweeps only(*this);
    SkipIdleSweeps skip(*this, timeStep);
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
  }

  /// The dynamic bodies in the world.
  int Simulated() const { return _simulated; }

  // Bullet hands each simulated body's pose to its motion state after every step; the bodies
  // here have none (the write-back gives poses to their nodes), so that walk finds nothing to do.
  void synchronizeMotionStates() override {
    if (_motionStates) btDiscreteDynamicsWorld::synchronizeMotionStates();
  }

  void updateAabbs() override {
    bool anyClear = false;
    if (m_forceUpdateAllAabbs) {
      btDiscreteDynamicsWorld::updateAabbs();
      for (btCollisionObject* o : Moving()) anyClear = anyClear || IsClear(*o);
    } else {
      for (btCollisionObject* o : Moving()) {
        if (o->isActive()) {
          UpdateBounds(*o);
        } else if (IsClear(*o)) {  // Bullet takes it for asleep
          UpdateBounds(*o);
          anyClear = true;
        }
      }
    }
    if (anyClear) ReturnNear();
  }

  // A body that fell clear takes part in the step again once something its layer meets comes
  // within kReturnGap, with every volume's bounds as this step has them and before any pair is
  // made: nothing can touch it while it is out. The step gave gravity only to the bodies it took
  // for awake, so it gets its share here.
  static constexpr btScalar kReturnGap = 1.0f;
  void ReturnNear() {
    auto& broadphase = static_cast<Broadphase&>(*getBroadphase());
    broadphase.BeginQueries();
    for (btCollisionObject* o : Moving())
      if (IsClear(*o) && !broadphase.FarBelowAllItMeets(*o->getBroadphaseHandle(), kReturnGap)) {
        ReturnToStep(*static_cast<PhysicsBody*>(o->getUserPointer()));
        if (btRigidBody* body = btRigidBody::upcast(o)) body->applyGravity();
      }
  }
  static bool IsClear(const btCollisionObject& o) {
    const auto* e = static_cast<const PhysicsBody*>(o.getUserPointer());
    return e && e->clear;
  }

  // Bullet works out new bounds for every moving body every step. A kinematic body only moves
  // when it is given a pose, and one that has not been since gets the same bounds again, which
  // the broadphase takes as no change: about a third of a level's moving bodies stand still in
  // any one step. A dynamic body moves by simulation, so it always gets them.
  void UpdateBounds(btCollisionObject& o) {
    auto* e = static_cast<PhysicsBody*>(o.getUserPointer());
    if (e && o.isKinematicObject() && !e->boundsStale) return;
    updateSingleAabb(&o);
    if (e) e->boundsStale = false;
  }

  // Bullet derives each kinematic body's velocities from its move over the step, through a
  // matrix inverse and an axis-angle every time. A body that has not moved gets the same answer
  // as the last time it stood at that same pose, so that answer is kept and handed out again.
  void saveKinematicState(btScalar timeStep) override {
    for (btCollisionObject* o : Moving()) {
      btRigidBody* body = btRigidBody::upcast(o);
      if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
      if (!body->hasContactResponse()) {
        // A trigger's velocity is never read, as it takes part in no contact; only the pose the
        // next step's derivation would start from is kept.
        body->setInterpolationWorldTransform(body->getWorldTransform());
        continue;
      }
      auto* e = static_cast<PhysicsBody*>(body->getUserPointer());
      const btTransform& at = body->getWorldTransform();
      const bool still =
          e && timeStep != 0 && !body->getMotionState() && Same(body->getInterpolationWorldTransform(), at);
      if (still && e->stillKnown && e->stillStep == timeStep && Same(e->stillAt, at)) {
        body->setLinearVelocity(e->stillLinear);
        body->setAngularVelocity(e->stillAngular);
        body->setInterpolationLinearVelocity(e->stillLinear);
        body->setInterpolationAngularVelocity(e->stillAngular);
        continue;
      }
      body->saveKinematicState(timeStep);
      if (!e) continue;
      e->stillKnown = still;
      if (still) {
        e->stillStep = timeStep;
        e->stillAt = at;
        e->stillLinear = body->getLinearVelocity();
        e->stillAngular = body->getAngularVelocity();
      }
    }
  }

 private:
  struct Islands final : btSimulationIslandManager {
    explicit Islands(MovingWorld& w) : world(w) {}
    void updateActivationState(btCollisionWorld* colWorld, btDispatcher* dispatcher) override {
      int index = 0;
      for (btCollisionObject* o : world.Moving()) {
        if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(1);
      }
      initUnionFind(index);
      findUnions(dispatcher, colWorld);
    }
    void storeIslandActivationState(btCollisionWorld*) override {
      int index = 0;
      for (btCollisionObject* o : world.Moving()) {
        if (!o->isStaticOrKinematicObject()) {
          o->setIslandTag(getUnionFind().find(index));
          getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
          o->setCompanionId(-1);
          ++index;
        } else {
          o->setIslandTag(-1);
          o->setCompanionId(-2);
        }
      }
    }
    MovingWorld& world;
  };

  struct SolidSweeps {
    explicit SolidSweeps(MovingWorld& w) : broadphase(static_cast<Broadphase&>(*w.getBroadphase())) {
      broadphase.SetSolidSweeps(true);
    }
    ~SolidSweeps() { broadphase.SetSolidSweeps(false); }
    SolidSweeps(const SolidSweeps&) = delete;
    SolidSweeps& operator=(const SolidSweeps&) = delete;
    Broadphase& broadphase;
  };

  // A fast body's sweep can only stop it on a solid volume that its layer meets, and takes only
  // those whose broadphase bounds meet the box around its path. A body with none there (one
  // falling clear of the level, or through a stretch of sky) would find nothing, so its sweep is
  // left out of the pass: its motion threshold is off for the pass's length.
  struct SkipIdleSweeps {
    SkipIdleSweeps(MovingWorld& w, btScalar timeStep) : world(w) {
      auto& broadphase = static_cast<Broadphase&>(*w.getBroadphase());
      w._unswept.clear();
      if (!w.getDispatchInfo().m_useContinuous || w._simulated == 0) return;
      broadphase.BeginQueries();
      for (btCollisionObject* o : w.Moving()) {
        btRigidBody* body = btRigidBody::upcast(o);
        if (!body || !body->isActive() || body->isStaticOrKinematicObject()) continue;
        const btScalar threshold = body->getCcdMotionThreshold();
        if (threshold == 0 || !body->getBroadphaseHandle()) continue;
        // The swept sphere's bounds and the turn Bullet adds to them stay well inside this pad.
        const btScalar pad = 1.25f * body->getCcdSweptSphereRadius() + 0.05f;
        const btVector3& from = body->getWorldTransform().getOrigin();
        const btVector3 to = from + body->getLinearVelocity() * timeStep;
        if (broadphase.AnySolidMeeting(*body->getBroadphaseHandle(), from, to, pad)) continue;
        body->setCcdMotionThreshold(0);
        w._unswept.push_back({body, threshold});
      }
    }
    ~SkipIdleSweeps() {
      for (const auto& [body, threshold] : world._unswept) body->setCcdMotionThreshold(threshold);
      world._unswept.clear();
    }
    SkipIdleSweeps(const SkipIdleSweeps&) = delete;
    SkipIdleSweeps& operator=(const SkipIdleSweeps&) = delete;
    MovingWorld& world;
  };

  // Bit for bit: equal inputs give Bullet's arithmetic equal results.
  static bool Same(const btTransform& a, const btTransform& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  const std::vector<btCollisionObject*>& Moving() {
    if (!_sorted) {
      std::sort(_moving.begin(), _moving.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
        return a->getWorldArrayIndex() < b->getWorldArrayIndex();
      });
      _sorted = true;
    }
    return _moving;
  }

  std::vector<btCollisionObject*> _moving;                  // kinematic and dynamic bodies
  int _simulated = 0;                                       // the dynamic ones
  std::vector<std::pair<btRigidBody*, btScalar>> _unswept;  // and their thresholds, for a pass
  bool _sorted = true;
  bool _motionStates = false;  // a body with a motion state was added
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
    engine.scene.WatchChanges();
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static bodies never move (a moved one turns kinematic), so only active bodies need new bounds.
    world.setForceUpdateAllAabbs(false);
  }

  ~Impl() {
    for (auto& e : bodies) {
      if (e->inWorld) world.removeRigidBody(e->body.get());
      e->collider->GetNode()._physicsBodies = nullptr;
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
    e.clear = false;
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
    e.owner = rb ? static_cast<const void*>(rb) : &node;
    for (const Node* n = node.Parent(); n && !rb; n = n->Parent())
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

  // Settled: a volume without a rigid body, or on a kinematic one, whose pose, shape and settings
  // are all as built (most of a level) has nothing to bring in line. Checked apart from the full
  // sync, which is costly to enter, because it holds for almost every volume in almost every step.
  // (A rigid body turning dynamic wakes its colliders.)
  bool Settled(const PhysicsBody& e) const {
    if (!e.inWorld || !e.poseKnown) return false;
    const Collider& c = *e.collider;
    const Rigidbody* rb = e.rigidbody.Get();
    if (rb && (!rb->IsKinematic() || e.kind != BodyKind::Kinematic)) return false;
    return AsBuilt(e) && c.GetNode().TransformStamp() == e.poseStamp && c.Center() == e.poseCenter &&
           SameSize(c.ShapeFor(e.worldScale), e.builtShape);
  }

  // The collider is enabled, and its body's owner, its node's parent and layer, its trigger flag
  // and the layer table are those it was last built with.
  bool AsBuilt(const PhysicsBody& e) const {
    const Collider& c = *e.collider;
    const Node& node = c.GetNode();
    return e.epoch == epoch && c.IsActiveAndEnabled() && node.Parent() == e.parent && node.Layer() == e.layer &&
           c.IsTrigger() == e.trigger && e.owner == e.builtOwner && layers.Version() == e.tableVersion;
  }

  // One Bullet shape per distinct primitive: a level's volumes mostly share a few sizes, and Bullet
  // keeps no per-body state in a shape.
  std::shared_ptr<btCollisionShape> SharedShape(const ColliderShape& s) {
    const ShapeKey key{static_cast<int>(s.kind), s.dims.x, s.dims.y, s.dims.z};
    std::weak_ptr<btCollisionShape>& slot = shapes[key];
    if (std::shared_ptr<btCollisionShape> kept = slot.lock()) return kept;
    std::shared_ptr<btCollisionShape> made(MakeShape(s).release());
    slot = made;
    if (shapes.size() > 2 * shapesKept) {
      std::erase_if(shapes, [](const auto& entry) { return entry.second.expired(); });
      shapesKept = shapes.size();
    }
    return made;
  }

  // Step 1 for one collider.
  void Sync(PhysicsBody& e) {
    if (Settled(e)) {
      e.settledPass = syncPass;
      return;
    }
    SyncChanged(e);
  }

  // After SyncChanged has brought a collider in line, all that Settled asks holds but the one
  // thing that depends on its kind: whether it is simulated.
  void NoteSettled(PhysicsBody& e, const Rigidbody* rb) {
    if (!rb || (rb->IsKinematic() && e.kind == BodyKind::Kinematic)) e.settledPass = syncPass;
  }

  void SyncChanged(PhysicsBody& e) {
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
        std::shared_ptr<btCollisionShape> fresh = SharedShape(shape);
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
  void AddNewStatics() {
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
  bool StillClear(const PhysicsBody& e) const {
    const Collider& c = *e.collider;
    const Node& node = c.GetNode();
    const Rigidbody* rb = e.rigidbody.Get();
    return rb && !rb->IsKinematic() && !rb->_velocityDirty && rb->_pendingForce == Vec3(0) &&
           rb->Mass() == e.builtMass && rb->UseGravity() == e.builtGravity && rb->FreezeRotation() == e.builtFreeze &&
           AsBuilt(e) && c.SettingsVersion() == e.clearSettings && node.LocalScale() == e.clearScale &&
           node.LocalPosition() == e.lastPos && node.LocalRotation() == e.lastRot;
  }

  // A dynamic body that is falling, is in no broadphase pair and is below everything its layer
  // meets, with every resting volume counted, can only fall further from all of it: it stays
  // clear until something comes within reach of it (see MovingWorld::ReturnNear). Bullet's step
  // then does nothing with it (it does not move what it takes for asleep), and it falls on here.
  static constexpr btScalar kClearGap = 2.0f;
  void FallClearOfAll() {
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
  static void FallOn(PhysicsBody& e) {
    btRigidBody& b = *e.body;
    b.setLinearVelocity(b.getLinearVelocity() + b.getGravity() * kStep);
    btTransform next;
    btTransformUtil::integrateTransform(b.getWorldTransform(), b.getLinearVelocity(), b.getAngularVelocity(), kStep,
                                        next);
    b.setWorldTransform(next);
    b.setInterpolationWorldTransform(next);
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
    // Dynamic bodies never rest, and the awake list is in the order of `bodies`.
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
    SyncAwake();
    world.stepSimulation(kStep, 0, kStep);
    RebalanceStaticTree();
    WriteBack();
    FallClearOfAll();
    CollectEnters();
    ++stepCount;
    DispatchEnters();
  }

  void Wake(PhysicsBody& e) {
    if (e.awake) return;
    e.awake = true;
    awake.push_back(&e);
  }

  // Depth first, parents before children, without a call per node.
  void WakeSubtree(const Node& node) {
    wakeStack.clear();
    wakeStack.push_back(&node);
    while (!wakeStack.empty()) {
      const Node* n = wakeStack.back();
      wakeStack.pop_back();
      for (PhysicsBody* b = n->_physicsBodies; b; b = b->nextOnNode) Wake(*b);
      const auto& children = n->Children();
      for (auto it = children.rbegin(); it != children.rend(); ++it) wakeStack.push_back(it->get());
    }
  }

  // Step 1 for the colliders that may have changed since the last step, in the order of
  // `bodies`: the same calls a walk over every collider would make, since a resting one would
  // find nothing to do.
  void SyncAwake() {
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
      const bool rest = known || Settled(*e) || (!e->inWorld && !e->collider->IsActiveAndEnabled());
      if (rest) e->awake = false;
      return rest;
    });
    // A change of either during this pass unsettles the colliders synced before it.
    syncedEpoch = epochBefore;
    syncedTable = tableBefore;
  }

  // Static volumes go into the resting tree one insert at a time; volumes laid out in order (a
  // track along z) make that tree a list, and every moving volume then walks it. Rebuild it
  // top-down whenever it has changed by more than a few volumes.
  void RebalanceStaticTree() {
    const int leaves = broadphase.RestingCount();
    const int change = std::abs(leaves - balancedLeaves);
    if (change <= std::max(16, balancedLeaves / 8)) return;
    broadphase.RebalanceResting(kBottomUpLeaves);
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
  Broadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  MovingWorld world;
  PairFilter filter;

  std::vector<std::unique_ptr<PhysicsBody>> bodies;
  std::vector<PhysicsBody*> awake;  // in the order of `bodies` once sorted at the step
  std::vector<const Node*> wakeStack;
  std::vector<Node*> changed;
  using ShapeKey = std::tuple<int, float, float, float>;
  std::map<ShapeKey, std::weak_ptr<btCollisionShape>> shapes;
  std::size_t shapesKept = 16;
  std::vector<PhysicsBody*> newStatic;  // added to the world after the sync pass
  struct Keyed {
    std::uint32_t key;
    std::size_t index;
    PhysicsBody* body;
  };
  std::vector<Keyed> keyed;
  std::uint64_t syncedEpoch = 0;
  std::uint64_t syncedTable = 0;
  std::uint64_t syncPass = 0;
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
  Node& node = collider.GetNode();
  e->nextOnNode = node._physicsBodies;
  node._physicsBodies = e.get();
  _impl->Wake(*e);
  _impl->bodies.push_back(std::move(e));
}

void PhysicsWorld::Remove(Collider& collider) {
  PhysicsBody* e = collider._body;
  if (collider._world != this || !e) return;
  _impl->Leave(*e);
  if (e->rigidbody.Raw()) ++_impl->epoch;
  collider._world = nullptr;
  collider._body = nullptr;
  for (PhysicsBody** link = &collider.GetNode()._physicsBodies; *link; link = &(*link)->nextOnNode)
    if (*link == e) {
      *link = e->nextOnNode;
      break;
    }
  if (e->awake) std::erase(_impl->awake, e);
  auto& list = _impl->bodies;
  const std::size_t i = e->index;
  if (i + 1 != list.size()) {
    std::swap(list[i], list.back());
    list[i]->index = i;
  }
  list.pop_back();
}

void PhysicsWorld::StructureChanged() { ++_impl->epoch; }

void PhysicsWorld::Wake(Collider& collider) {
  if (collider._world == this && collider._body) _impl->Wake(*collider._body);
}

}  // namespace sky

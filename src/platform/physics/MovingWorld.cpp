#include "platform/physics/MovingWorld.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <cstring>

#include "platform/physics/Broadphase.h"

namespace sky {

namespace {

// Bit for bit: equal inputs give Bullet's arithmetic equal results.
bool Same(const btTransform& a, const btTransform& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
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

struct MovingWorld::Islands final : btSimulationIslandManager {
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

struct MovingWorld::SolidSweeps {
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
struct MovingWorld::SkipIdleSweeps {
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

MovingWorld::MovingWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                         btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
  m_islandManager->~btSimulationIslandManager();
  btAlignedFree(m_islandManager);
  m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);
}

void MovingWorld::addRigidBody(btRigidBody* body, int group, int mask) {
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

void MovingWorld::removeRigidBody(btRigidBody* body) {
  btDiscreteDynamicsWorld::removeRigidBody(body);
  if (const auto it = std::find(_moving.begin(), _moving.end(), body); it != _moving.end()) {
    _moving.erase(it);
    if (!body->isKinematicObject()) --_simulated;
  }
  _sorted = false;  // removal moves the last object into the gap
}

void MovingWorld::integrateTransforms(btScalar timeStep) {
  SolidSweeps only(*this);
  SkipIdleSweeps skip(*this, timeStep);
  btDiscreteDynamicsWorld::integrateTransforms(timeStep);
}

void MovingWorld::createPredictiveContacts(btScalar timeStep) {
  SolidSweeps only(*this);
  SkipIdleSweeps skip(*this, timeStep);
  btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
}

void MovingWorld::updateAabbs() {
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

void MovingWorld::ReturnNear() {
  auto& broadphase = static_cast<Broadphase&>(*getBroadphase());
  broadphase.BeginQueries();
  for (btCollisionObject* o : Moving())
    if (IsClear(*o) && !broadphase.FarBelowAllItMeets(*o->getBroadphaseHandle(), kReturnGap)) {
      ReturnToStep(*static_cast<PhysicsBody*>(o->getUserPointer()));
      if (btRigidBody* body = btRigidBody::upcast(o)) body->applyGravity();
    }
}

void MovingWorld::UpdateBounds(btCollisionObject& o) {
  auto* e = static_cast<PhysicsBody*>(o.getUserPointer());
  if (e && o.isKinematicObject() && !e->boundsStale) return;
  updateSingleAabb(&o);
  if (e) e->boundsStale = false;
}

void MovingWorld::saveKinematicState(btScalar timeStep) {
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

void MovingWorld::internalSingleStepSimulation(btScalar timeStep) {
  if (m_internalPreTickCallback || m_internalTickCallback || m_constraints.size() || m_actions.size() || !AllStill()) {
    btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
    return;
  }
  // What Bullet's step does with bodies that it does not simulate: damps a clear body's turn and
  // predicts its pose, drops last step's predictive contacts, finds the pairs. A sleeping body has
  // no velocity to damp, and its predicted pose is not read before it wakes, when a full step
  // predicts it again.
  if (_simulated > 0)
    for (btCollisionObject* o : Moving()) {
      btRigidBody* body = btRigidBody::upcast(o);
      if (!body || body->isStaticOrKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) continue;
      body->applyDamping(timeStep);
      body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
  btDispatcherInfo& info = getDispatchInfo();
  info.m_timeStep = timeStep;
  info.m_stepCount = 0;
  info.m_debugDraw = getDebugDrawer();
  releasePredictiveContacts();
  performDiscreteCollisionDetection();
  getSolverInfo().m_timeStep = timeStep;
  if (!AllStill() || SleeperTouched()) {
    // A clear body came back during the detection (see ReturnNear), or the island pass is about
    // to wake a sleeping one: the rest of the step as Bullet has it, from where its step would
    // have been.
    calculateSimulationIslands();
    solveConstraints(getSolverInfo());
    integrateTransforms(timeStep);
    updateActions(timeStep);
    updateActivationState(timeStep);
    return;
  }
  // Bullet's activation pass, for the dynamic bodies (it leaves kinematic ones as they are): a
  // sleeping body's velocities are held at zero, a clear body's time at rest moves on.
  if (_simulated > 0)
    for (btCollisionObject* o : Moving()) {
      btRigidBody* body = btRigidBody::upcast(o);
      if (!body || body->isStaticOrKinematicObject()) continue;
      body->updateDeactivation(timeStep);
      if (body->wantsSleeping()) {
        if (body->getActivationState() == ACTIVE_TAG) body->setActivationState(WANTS_DEACTIVATION);
        if (body->getActivationState() == ISLAND_SLEEPING) {
          body->setAngularVelocity(btVector3(0, 0, 0));
          body->setLinearVelocity(btVector3(0, 0, 0));
        }
      } else if (body->getActivationState() != DISABLE_DEACTIVATION) {
        body->setActivationState(ACTIVE_TAG);
      }
    }
}

bool MovingWorld::AllStill() {
  if (_simulated == 0) return true;
  for (const btCollisionObject* o : Moving())
    if (!o->isStaticOrKinematicObject() && o->getActivationState() != DISABLE_SIMULATION &&
        o->getActivationState() != ISLAND_SLEEPING)
      return false;
  return true;
}

// The island pass wakes a sleeping body that has a contact manifold with a solid kinematic one.
bool MovingWorld::SleeperTouched() {
  if (_simulated == 0) return false;
  const auto wakes = [](const btCollisionObject* kinematic, const btCollisionObject* other) {
    return kinematic->isKinematicObject() && kinematic->getActivationState() != ISLAND_SLEEPING &&
           kinematic->hasContactResponse() && !other->isStaticOrKinematicObject() &&
           other->getActivationState() == ISLAND_SLEEPING;
  };
  btDispatcher& dispatcher = *getDispatcher();
  for (int i = 0, n = dispatcher.getNumManifolds(); i < n; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    if (wakes(m->getBody0(), m->getBody1()) || wakes(m->getBody1(), m->getBody0())) return true;
  }
  return false;
}

const std::vector<btCollisionObject*>& MovingWorld::Moving() {
  if (!_sorted) {
    std::sort(_moving.begin(), _moving.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
      return a->getWorldArrayIndex() < b->getWorldArrayIndex();
    });
    _sorted = true;
  }
  return _moving;
}

}  // namespace sky

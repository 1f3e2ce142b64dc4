#pragma once
// The Bullet world the physics world steps, and the filter its pair cache uses.
#include <btBulletDynamicsCommon.h>

#include <utility>
#include <vector>

#include "platform/physics/PhysicsBody.h"

namespace sky {

// Layers first, then the pairs that can never produce anything: two colliders of one body, and two
// bodies that neither move by simulation nor sense (solid static or kinematic against the same).
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's world walks every collision object several times a step (bounds, kinematic state,
// islands), though volumes that never move only need it once. This one walks the bodies that can
// move, in the world's own array order, so each step does exactly what the full walks would: a
// static body sleeps from the moment it is added and keeps the island tags they would give it.
class MovingWorld final : public btDiscreteDynamicsWorld {
 public:
  MovingWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
              btCollisionConfiguration* config);

  void addRigidBody(btRigidBody* body, int group, int mask) override;
  void removeRigidBody(btRigidBody* body) override;

  // Bullet's sweeps for fast bodies take only solid volumes; the broadphase is told so for their
  // length, and spares itself the walks that could only find volumes that sense.
  void integrateTransforms(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;

  /// The dynamic bodies in the world.
  int Simulated() const { return _simulated; }
  /// Hands `f` each dynamic body in the world, in the world's order.
  template <class F>
  void ForEachSimulated(F&& f) {
    if (_simulated == 0) return;
    for (btCollisionObject* o : Moving())
      if (!o->isStaticOrKinematicObject()) f(*o);
  }

  // Bullet hands each simulated body's pose to its motion state after every step; the bodies
  // here have none (the write-back gives poses to their nodes), so that walk finds nothing to do.
  void synchronizeMotionStates() override {
    if (_motionStates) btDiscreteDynamicsWorld::synchronizeMotionStates();
  }

  void updateAabbs() override;

  // Bullet's step solves, integrates and sorts into islands every dynamic body it takes for awake.
  // While every dynamic body in the world has fallen clear or sleeps (or there is none), and
  // nothing solid that moves touches a sleeping one, those passes find nothing to do: the step is
  // the collision detection that triggers need, with the few updates Bullet makes to bodies it
  // does not simulate.
  void internalSingleStepSimulation(btScalar timeStep) override;

  // A body that fell clear takes part in the step again once something its layer meets comes
  // within kReturnGap, with every volume's bounds as this step has them and before any pair is
  // made: nothing can touch it while it is out. The step gave gravity only to the bodies it took
  // for awake, so it gets its share here.
  static constexpr btScalar kReturnGap = 1.0f;
  void ReturnNear();
  static bool IsClear(const btCollisionObject& o) {
    const auto* e = static_cast<const PhysicsBody*>(o.getUserPointer());
    return e && e->clear;
  }

  // Bullet works out new bounds for every moving body every step. A kinematic body only moves
  // when it is given a pose, and one that has not been since gets the same bounds again, which
  // the broadphase takes as no change: about a third of a level's moving bodies stand still in
  // any one step. A dynamic body moves by simulation, so it always gets them.
  void UpdateBounds(btCollisionObject& o);

  // Bullet derives each kinematic body's velocities from its move over the step, through a
  // matrix inverse and an axis-angle every time. A body that has not moved gets the same answer
  // as the last time it stood at that same pose, so that answer is kept and handed out again.
  void saveKinematicState(btScalar timeStep) override;

 private:
  struct Islands;
  struct SolidSweeps;
  struct SkipIdleSweeps;

  const std::vector<btCollisionObject*>& Moving();
  /// Every dynamic body in the world has fallen clear (see PhysicsWorld::Impl::FallClearOfAll) or
  /// is asleep.
  bool AllStill();
  bool SleeperTouched();

  std::vector<btCollisionObject*> _moving;                  // kinematic and dynamic bodies
  int _simulated = 0;                                       // the dynamic ones
  std::vector<std::pair<btRigidBody*, btScalar>> _unswept;  // and their thresholds, for a pass
  bool _sorted = true;
  bool _motionStates = false;  // a body with a motion state was added
};

}  // namespace sky

#include "platform/physics/ExactTriggerTests.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sky {

namespace {

// Squared distance from `p` to the box of half extents `h`, and the box's nearest point.
btScalar PointBoxDistance2(const btVector3& p, const btVector3& h, btVector3& nearest) {
  btScalar d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const btScalar c = std::clamp(p[i], -h[i], h[i]);
    nearest[i] = c;
    d2 += (p[i] - c) * (p[i] - c);
  }
  return d2;
}

// The pair's state each step, kept as Bullet keeps it for trigger pairs: one contact point while the
// volumes are within the manifold's breaking distance, its distance negative once they overlap.
// A sphere is a capsule without length.
class RoundBoxAlgorithm final : public btCollisionAlgorithm {
 public:
  RoundBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, bool roundFirst)
      : btCollisionAlgorithm(ci), _roundFirst(roundFirst) {}
  ~RoundBoxAlgorithm() override {
    if (_manifold) m_dispatcher->releaseManifold(_manifold);
  }
  RoundBoxAlgorithm(const RoundBoxAlgorithm&) = delete;
  RoundBoxAlgorithm& operator=(const RoundBoxAlgorithm&) = delete;

  void processCollision(const btCollisionObjectWrapper* body0Wrap, const btCollisionObjectWrapper* body1Wrap,
                        const btDispatcherInfo&, btManifoldResult* resultOut) override {
    // Made at the first test, as Bullet's own algorithm does, so the dispatcher's manifolds keep
    // the order they would have.
    if (!_manifold)
      _manifold = m_dispatcher->getNewManifold(body0Wrap->getCollisionObject(), body1Wrap->getCollisionObject());
    resultOut->setPersistentManifold(_manifold);
    const btCollisionObjectWrapper* roundWrap = _roundFirst ? body0Wrap : body1Wrap;
    const btCollisionObjectWrapper* boxWrap = _roundFirst ? body1Wrap : body0Wrap;
    const btCollisionShape* round = roundWrap->getCollisionShape();
    const auto* box = static_cast<const btBoxShape*>(boxWrap->getCollisionShape());

    // The round volume's core (the capsule's segment, the sphere's centre) in the box's frame.
    const btTransform& boxPose = boxWrap->getWorldTransform();
    const btTransform toBox = boxPose.inverseTimes(roundWrap->getWorldTransform());
    btVector3 half(0, 0, 0);
    if (round->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
      const auto* capsule = static_cast<const btCapsuleShape*>(round);
      half[capsule->getUpAxis()] = capsule->getHalfHeight();
    }
    const btVector3 a = toBox(half), b = toBox(-half);
    const btVector3& core = box->getHalfExtentsWithoutMargin();
    btScalar at = 0;
    const btScalar d2 = SegmentBoxDistance2(a, b, core, &at);
    const btScalar margins = round->getMargin() + box->getMargin();
    const btScalar distance = d2 > 0 ? std::sqrt(d2) - margins : -margins;

    _manifold->clearManifold();
    const btScalar threshold = _manifold->getContactBreakingThreshold() + resultOut->m_closestPointDistanceThreshold;
    if (distance > threshold) return;
    const btVector3 onSegment = a + (b - a) * at;
    btVector3 onCore;
    PointBoxDistance2(onSegment, core, onCore);
    btVector3 normal = onSegment - onCore;  // from the box towards the round volume, in the box's frame
    normal = normal.fuzzyZero() ? btVector3(0, 1, 0) : normal.normalized();
    const btVector3 normalWorld = boxPose.getBasis() * normal;
    const btVector3 onBox = boxPose(onCore + normal * box->getMargin());
    const btVector3 onRound = onBox + normalWorld * distance;
    // Bullet's convention: the normal on body 1, pointing towards body 0.
    const btVector3 normalOnB = _roundFirst ? normalWorld : -normalWorld;
    const btVector3& pointOnA = _roundFirst ? onRound : onBox;
    const btVector3& pointOnB = _roundFirst ? onBox : onRound;
    btManifoldPoint point(body0Wrap->getWorldTransform().invXform(pointOnA),
                          body1Wrap->getWorldTransform().invXform(pointOnB), normalOnB, distance);
    point.m_positionWorldOnA = pointOnA;
    point.m_positionWorldOnB = pointOnB;
    _manifold->addManifoldPoint(point);
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;  // triggers take no part in sweeps
  }
  void getAllContactManifolds(btManifoldArray& manifoldArray) override {
    if (_manifold) manifoldArray.push_back(_manifold);
  }

 private:
  btPersistentManifold* _manifold = nullptr;
  bool _roundFirst;
};

}  // namespace

// The squared distance along the segment is convex and, between the points where a coordinate
// crosses a face's plane, a quadratic: its least value is at one of those points, an end, or the
// vertex of one of the quadratics.
btScalar SegmentBoxDistance2(const btVector3& a, const btVector3& b, const btVector3& h, btScalar* at) {
  const btVector3 d = b - a;
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  cuts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (const btScalar plane : {-h[i], h[i]}) {
      const btScalar t = (plane - a[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  for (int i = 1; i < n; ++i)  // at most eight
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  btVector3 nearest;
  btScalar best = PointBoxDistance2(a, h, nearest), bestAt = 0;
  const auto consider = [&](btScalar t) {
    const btScalar d2 = PointBoxDistance2(a + d * t, h, nearest);
    if (d2 < best) {
      best = d2;
      bestAt = t;
    }
  };
  for (int k = 1; k < n; ++k) {
    const btScalar t0 = cuts[k - 1], t1 = cuts[k];
    consider(t1);
    if (!(t1 > t0)) continue;
    // On this stretch each coordinate is below, inside or above its slab throughout.
    const btScalar mid = (t0 + t1) / 2;
    btScalar qa = 0, qb = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = a[i] + d[i] * mid;
      if (x > h[i] || x < -h[i]) {
        const btScalar off = a[i] - (x > h[i] ? h[i] : -h[i]);
        qa += d[i] * d[i];
        qb += d[i] * off;
      }
    }
    if (qa > 0) {
      const btScalar t = -qb / qa;
      if (t > t0 && t < t1) consider(t);
    }
  }
  if (at) *at = bestAt;
  return best;
}

btCollisionAlgorithm* ExactTriggerTests::RoundBox::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                            const btCollisionObjectWrapper* body0Wrap,
                                                                            const btCollisionObjectWrapper* body1Wrap) {
  // A change of the trigger flag takes the body out of the world and back, so the choice holds
  // for the pair's life.
  if (body0Wrap->getCollisionObject()->hasContactResponse() && body1Wrap->getCollisionObject()->hasContactResponse())
    return bullet->CreateCollisionAlgorithm(ci, body0Wrap, body1Wrap);
  const bool roundFirst = body0Wrap->getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE;
  void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(RoundBoxAlgorithm));
  return new (mem) RoundBoxAlgorithm(ci, roundFirst);
}

ExactTriggerTests::ExactTriggerTests(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config) {
  const int pairs[4][2] = {{CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                           {BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
                           {SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                           {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE}};
  for (int i = 0; i < 4; ++i) {
    _funcs[i].bullet = config.getCollisionAlgorithmCreateFunc(pairs[i][0], pairs[i][1]);
    dispatcher.registerCollisionCreateFunc(pairs[i][0], pairs[i][1], &_funcs[i]);
  }
}

}  // namespace sky

#pragma once
// Trigger pairs of a capsule or a sphere and a box are measured by a closed form instead of
// Bullet's iterative GJK (and its penetration solver once they overlap): the same geometry, the
// capsule's segment (the sphere's centre) against the box's core grown by both margins, at a
// fraction of the cost. Sphere and capsule pairs among themselves are closed forms in Bullet already. Pairs with no
// trigger keep Bullet's own algorithm, whose contact points the solver needs.
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <LinearMath/btVector3.h>

class btCollisionDispatcher;
class btCollisionConfiguration;

namespace sky {

/// The squared distance from the segment `a`-`b` to the box of half extents `h` about the origin,
/// and where on the segment it is nearest (0 at `a`, 1 at `b`).
btScalar SegmentBoxDistance2(const btVector3& a, const btVector3& b, const btVector3& h, btScalar* at = nullptr);

class ExactTriggerTests {
 public:
  /// Registers the closed forms with `dispatcher`, which must not outlive this object.
  ExactTriggerTests(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config);
  ExactTriggerTests(const ExactTriggerTests&) = delete;
  ExactTriggerTests& operator=(const ExactTriggerTests&) = delete;

 private:
  struct RoundBox : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* bullet = nullptr;  // for pairs without a trigger
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0Wrap,
                                                   const btCollisionObjectWrapper* body1Wrap) override;
  };
  RoundBox _funcs[4];  // capsule-box, box-capsule, sphere-box, box-sphere
};

}  // namespace sky

#pragma once
// The broadphase PhysicsWorld gives Bullet: which pairs of volumes have bounds that meet.
//
// A level has a few dozen volumes that move (the chain, enemies, falling bodies) among many that
// never do (the track). Bullet's own tree broadphase re-inserts every moving volume into a tree
// each step and walks two trees against each other; for so few moving volumes that costs more
// than the rest of the step. Here a volume that never moves sits in a bounding-volume tree built
// once, and the moving ones are a plain list, swept along one axis against each other and each
// looked up in the tree.
//
// Bounds of moving volumes are widened by kMargin, more than Bullet's contact-breaking distance,
// so a pair lasts as long as its contact points can. Pairs are found in the order of the moving
// list; nothing the world does with them depends on that order.
#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace sky {

class Broadphase final : public btBroadphaseInterface {
 public:
  static constexpr btScalar kMargin = 0.05f;
  /// Resting volumes near the moving ones, beyond which each moving one walks the tree itself.
  static constexpr std::size_t kNearMax = 32;
  static constexpr btScalar kRaySlack = 1e-3f;

  Broadphase();
  ~Broadphase() override;
  Broadphase(const Broadphase&) = delete;
  Broadphase& operator=(const Broadphase&) = delete;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int group, int mask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
               const btVector3& aabbMin, const btVector3& aabbMax) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  btOverlappingPairCache* getOverlappingPairCache() override { return &_pairs; }
  const btOverlappingPairCache* getOverlappingPairCache() const override { return &_pairs; }
  void getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const override;
  void printStats() override {}

  /// Volumes in the tree of those that never moved.
  int RestingCount() const { return _resting.m_leaves; }
  /// Rebuilds that tree top down (inserted one by one it can grow lopsided).
  void RebalanceResting(int bottomUpLeaves) {
    _resting.optimizeTopDown(bottomUpLeaves);
    _restingSolid.optimizeTopDown(bottomUpLeaves);
  }

  /// While set, the ray tests asked for are sweeps that take only solid volumes (those with a
  /// contact response), as Bullet's sweeps for fast bodies do: volumes that only sense are left
  /// out, and the tree of resting volumes is walked only if a solid one is within reach.
  void SetSolidSweeps(bool on) { _solidSweeps = on; }

  /// The two questions below sort the moving volumes out by layer once per round of questions,
  /// which begins here; no bounds may change within a round.
  void BeginQueries() {
    _solidRounds.clear();
    _lowRounds.clear();
  }
  /// Whether a sweep for solids by `self` along `from` to `to`, with a shape reaching no more
  /// than `pad` around that path, could be handed any volume: a solid one other than `self`,
  /// whose layer meets its own, with bounds within that reach.
  bool AnySolidMeeting(const btBroadphaseProxy& self, const btVector3& from, const btVector3& to, btScalar pad);
  /// Whether the volume of `self` is more than `gap` below the lowest point of every volume its
  /// layer meets, with every resting volume counted whatever its layer.
  bool FarBelowAllItMeets(const btBroadphaseProxy& self, btScalar gap);
  /// Whether the pair cache holds a pair with `proxy`.
  bool Paired(const btBroadphaseProxy& proxy) const;

 private:
  struct Proxy;
  void Pair(Proxy& a, Proxy& b);
  void PairWithResting(Proxy& p);
  void PairMoving();
  void PairChangedWithResting();
  void DropSeparated(btDispatcher* dispatcher);
  void MakeMoving(Proxy& p);
  bool AnySolidResting(const btDbvtVolume& reach);

  btHashedOverlappingPairCache _pairs;
  btDbvt _resting;
  // The solid ones of the resting volumes again (a volume's response is set before it is added,
  // and a change of it re-adds the volume), looked at only to learn whether any is near.
  btDbvt _restingSolid;
  bool _solidSweeps = false;
  std::vector<Proxy*> _moving;  // in the order they started moving
  std::vector<Proxy*> _fresh;   // resting volumes added since the last pair pass
  struct SweepKey {
    btScalar lo, hi;  // along the sweep's axis
    bool changed;
    int group, mask;  // the proxy's collision filter
    Proxy* proxy;
  };
  std::vector<SweepKey> _sweep;
  struct SolidRound {
    int group, mask;
    std::vector<const Proxy*> solids;  // the moving solid volumes whose layers meet these
  };
  std::vector<SolidRound> _solidRounds;
  struct LowRound {
    int group, mask;
    // The two lowest bottoms of the moving volumes whose layers meet these, and whose the lowest is.
    btScalar lowest, second;
    const Proxy* lowestProxy;
  };
  std::vector<LowRound> _lowRounds;
  std::vector<Proxy*> _changed, _near;
  std::vector<const btDbvtNode*> _stack;
  std::vector<const btDbvtNode*> _rayNodes;
  int _nextId = 1;
};

}  // namespace sky

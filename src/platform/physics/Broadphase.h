#pragma once
// Bullet's two-tree broadphase (moving volumes in one tree, resting ones in the other) with a
// cheaper search for the pairs of moving against resting volumes; only PhysicsWorld uses it.
//
// Bullet walks both trees in step, so a group of moving volumes is tested against every level of
// the resting tree once per moving volume: with a long track of resting volumes the tree is deep
// and that walk grows with it. This one splits only the larger of two overlapping nodes, so the
// group goes down the resting tree as one box until the nodes are its size. Every step gives the
// pair cache the same calls as Bullet's own (new pairs in the order its walk finds them), so the
// simulation is the same to the bit.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <cstdint>
#include <vector>

namespace sky {

class Broadphase final : public btDbvtBroadphase {
 public:
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;

 private:
  // One step of Bullet's btDbvtBroadphase::collide, with PairMovingWithResting for its pass of the
  // moving tree against the resting one.
  void Collide(btDispatcher* dispatcher);
  void PairMovingWithResting();
  // Where Bullet's in-step walk of the two trees would find the pair of leaves `a` (moving tree)
  // and `b` (resting tree), as digits that sort in that order; appended to _digits.
  void AppendWalkOrder(const btDbvtNode* a, const btDbvtNode* b);

  struct NodePair {
    const btDbvtNode* a;
    const btDbvtNode* b;
  };
  struct NewPair {
    btDbvtProxy* a;
    btDbvtProxy* b;
    std::uint32_t from, to;  // its digits in _digits
  };
  std::vector<NodePair> _stack;
  std::vector<NewPair> _new;
  std::vector<std::uint8_t> _digits;
  std::vector<std::uint8_t> _pathA, _pathB;
};

}  // namespace sky

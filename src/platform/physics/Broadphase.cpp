#include "platform/physics/Broadphase.h"

#include <algorithm>
#include <utility>

namespace sky {

namespace {

// Bullet's proxy lists of its stages (its own helpers are private to its source).
void ListAppend(btDbvtProxy* item, btDbvtProxy*& list) {
  item->links[0] = nullptr;
  item->links[1] = list;
  if (list) list->links[0] = item;
  list = item;
}

void ListRemove(btDbvtProxy* item, btDbvtProxy*& list) {
  if (item->links[0])
    item->links[0]->links[1] = item->links[1];
  else
    list = item->links[1];
  if (item->links[1]) item->links[1]->links[0] = item->links[0];
}

int ListCount(const btDbvtProxy* list) {
  int n = 0;
  for (; list; list = list->links[1]) ++n;
  return n;
}

void SwapTrees(btDbvt& a, btDbvt& b) {
  std::swap(a.m_root, b.m_root);
  std::swap(a.m_free, b.m_free);
  std::swap(a.m_lkhd, b.m_lkhd);
  std::swap(a.m_leaves, b.m_leaves);
  std::swap(a.m_opath, b.m_opath);
}

// What Bullet's pair pass reports a pair of leaves as.
struct TreeCollider : btDbvt::ICollide {
  explicit TreeCollider(btDbvtBroadphase& b) : bp(b) {}
  void Process(const btDbvtNode* na, const btDbvtNode* nb) override {
    if (na == nb) return;
    bp.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(na->data), static_cast<btDbvtProxy*>(nb->data));
    ++bp.m_newpairs;
  }
  btDbvtBroadphase& bp;
};

btScalar Size(const btDbvtNode* n) {
  const btVector3 l = n->volume.Lengths();
  return l.x() + l.y() + l.z();
}

// Child indices from the root down to `leaf`.
void PathTo(const btDbvtNode* leaf, std::vector<std::uint8_t>& path) {
  path.clear();
  for (const btDbvtNode* n = leaf; n->parent; n = n->parent) path.push_back(n->parent->childs[1] == n ? 1 : 0);
  std::reverse(path.begin(), path.end());
}

}  // namespace

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  Collide(dispatcher);
  performDeferredRemoval(dispatcher);
}

void Broadphase::Collide(btDispatcher* dispatcher) {
  // Bullet also re-inserts every resting volume, a few each step, whenever any volume comes to
  // rest: thousands of walks down the tree after a level's track is built or a body settles.
  // PhysicsWorld keeps the resting tree balanced itself (volumes added spread out, a top-down
  // rebuild after larger changes), so only the moving tree gets Bullet's incremental pass.
  m_sets[0].optimizeIncremental(1 + (m_sets[0].m_leaves * m_dupdates) / 100);
  // Volumes that did not move for a whole cycle of stages go to the resting tree.
  m_stageCurrent = (m_stageCurrent + 1) % STAGECOUNT;
  btDbvtProxy* current = m_stageRoots[m_stageCurrent];
  if (current && m_sets[1].empty() && 2 * ListCount(current) >= m_sets[0].m_leaves) {
    // Most of the moving tree comes to rest at once into an empty resting tree (a level's volumes
    // one step after they were added): the tree becomes the resting one as it is, and the few
    // volumes still moving go into a new moving tree, instead of every resting one in turn.
    SwapTrees(m_sets[0], m_sets[1]);
    for (btDbvtProxy* p = m_stageRoots[1 - m_stageCurrent]; p; p = p->links[1]) {
      const btDbvtVolume volume = p->leaf->volume;
      m_sets[1].remove(p->leaf);
      p->leaf = m_sets[0].insert(volume, p);
    }
    do {
      btDbvtProxy* next = current->links[1];
      ListRemove(current, m_stageRoots[current->stage]);
      ListAppend(current, m_stageRoots[STAGECOUNT]);
      current->stage = STAGECOUNT;
      current = next;
    } while (current);
    m_needcleanup = true;
  } else if (current) {
    do {
      btDbvtProxy* next = current->links[1];
      ListRemove(current, m_stageRoots[current->stage]);
      ListAppend(current, m_stageRoots[STAGECOUNT]);
      m_sets[0].remove(current->leaf);
      ATTRIBUTE_ALIGNED16(btDbvtVolume) curAabb = btDbvtVolume::FromMM(current->m_aabbMin, current->m_aabbMax);
      current->leaf = m_sets[1].insert(curAabb, current);
      current->stage = STAGECOUNT;
      current = next;
    } while (current);
    m_needcleanup = true;
  }
  // Pairs of moving volumes with resting ones, then with each other.
  if (m_deferedcollide) {
    PairMovingWithResting();
    TreeCollider collider(*this);
    m_sets[0].collideTTpersistentStack(m_sets[0].m_root, m_sets[0].m_root, collider);
  }
  // Drop a share of the pairs whose bounds no longer meet.
  if (m_needcleanup) {
    btBroadphasePairArray& pairs = m_paircache->getOverlappingPairArray();
    if (pairs.size() > 0) {
      int ni = btMin(pairs.size(), btMax<int>(m_newpairs, (pairs.size() * m_cupdates) / 100));
      for (int i = 0; i < ni; ++i) {
        btBroadphasePair& p = pairs[(m_cid + i) % pairs.size()];
        auto* pa = static_cast<btDbvtProxy*>(p.m_pProxy0);
        auto* pb = static_cast<btDbvtProxy*>(p.m_pProxy1);
        if (!Intersect(pa->leaf->volume, pb->leaf->volume)) {
          m_paircache->removeOverlappingPair(pa, pb, dispatcher);
          --ni;
          --i;
        }
      }
      m_cid = pairs.size() > 0 ? (m_cid + ni) % pairs.size() : 0;
    }
  }
  ++m_pid;
  m_newpairs = 1;
  m_needcleanup = false;
  m_updates_ratio = m_updates_call > 0 ? m_updates_done / static_cast<btScalar>(m_updates_call) : 0;
  m_updates_done /= 2;
  m_updates_call /= 2;
}

void Broadphase::PairMovingWithResting() {
  const btDbvtNode* moving = m_sets[0].m_root;
  const btDbvtNode* resting = m_sets[1].m_root;
  if (!moving || !resting) return;
  _new.clear();
  _digits.clear();
  _stack.clear();
  _stack.push_back({moving, resting});
  while (!_stack.empty()) {
    const NodePair p = _stack.back();
    _stack.pop_back();
    if (!Intersect(p.a->volume, p.b->volume)) continue;
    if (p.a->isinternal() && (p.b->isleaf() || Size(p.a) > Size(p.b))) {
      _stack.push_back({p.a->childs[0], p.b});
      _stack.push_back({p.a->childs[1], p.b});
    } else if (p.b->isinternal()) {
      _stack.push_back({p.a, p.b->childs[0]});
      _stack.push_back({p.a, p.b->childs[1]});
    } else {
      ++m_newpairs;
      auto* pa = static_cast<btDbvtProxy*>(p.a->data);
      auto* pb = static_cast<btDbvtProxy*>(p.b->data);
      // A pair already in the cache is left as it is: only new pairs change anything.
      if (m_paircache->findPair(pa, pb)) continue;
      const auto from = static_cast<std::uint32_t>(_digits.size());
      AppendWalkOrder(p.a, p.b);
      _new.push_back({pa, pb, from, static_cast<std::uint32_t>(_digits.size())});
    }
  }
  if (_new.size() > 1)
    std::sort(_new.begin(), _new.end(), [this](const NewPair& x, const NewPair& y) {
      return std::lexicographical_compare(_digits.begin() + x.from, _digits.begin() + x.to, _digits.begin() + y.from,
                                          _digits.begin() + y.to);
    });
  for (const NewPair& n : _new) m_paircache->addOverlappingPair(n.a, n.b);
}

// Bullet's walk pops, of the children of two internal nodes, (1, 1) first, then (0, 1), (1, 0),
// (0, 0); below a leaf on one side it pops the other side's child 1 first. A leaf pair's digits
// are those choices level by level, so sorting them gives the order of that depth-first walk.
void Broadphase::AppendWalkOrder(const btDbvtNode* a, const btDbvtNode* b) {
  PathTo(a, _pathA);
  PathTo(b, _pathB);
  const std::size_t depth = std::max(_pathA.size(), _pathB.size());
  for (std::size_t k = 0; k < depth; ++k) {
    const bool inA = k < _pathA.size(), inB = k < _pathB.size();
    const int digitA = inA ? 1 - _pathA[k] : 0;
    const int digitB = inB ? 1 - _pathB[k] : 0;
    _digits.push_back(static_cast<std::uint8_t>(2 * digitB + digitA));
  }
}

}  // namespace sky

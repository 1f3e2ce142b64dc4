#include "platform/physics/Broadphase.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sky {

struct Broadphase::Proxy : btBroadphaseProxy {
  Proxy(const btVector3& lo, const btVector3& hi, void* user, int group, int mask)
      : btBroadphaseProxy(lo, hi, user, group, mask) {}
  btDbvtVolume volume;              // resting: the bounds; moving: the bounds widened by kMargin
  btDbvtNode* leaf = nullptr;       // in the resting tree
  btDbvtNode* solidLeaf = nullptr;  // in the tree of resting solid volumes
  bool moving = false;
  bool changed = false;  // its volume changed since the last pair pass
};

namespace {

// Whether the layers of two volumes meet: the pair cache's filter turns away pairs that do not.
bool Meet(int groupA, int maskA, int groupB, int maskB) { return (groupA & maskB) && (groupB & maskA); }
bool Meet(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
  return Meet(a.m_collisionFilterGroup, a.m_collisionFilterMask, b.m_collisionFilterGroup, b.m_collisionFilterMask);
}

// Hands `leaf` each leaf of the tree under `root` whose volume meets `box`, in the order of a
// walk that takes child 1 first, until it returns false. `stack` is the walk's scratch.
template <class Leaf>
void ForLeavesMeeting(std::vector<const btDbvtNode*>& stack, const btDbvtNode* root, const btDbvtVolume& box,
                      Leaf&& leaf) {
  if (!root) return;
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    const btDbvtNode* n = stack.back();
    stack.pop_back();
    if (!Intersect(n->volume, box)) continue;
    if (n->isinternal()) {
      stack.push_back(n->childs[0]);
      stack.push_back(n->childs[1]);
    } else if (!leaf(n)) {
      return;
    }
  }
}

bool Solid(const btBroadphaseProxy& p) {
  return static_cast<const btCollisionObject*>(p.m_clientObject)->hasContactResponse();
}

// Tells the tree's walks to hand each leaf's proxy to a Bullet callback.
struct ToCallback : btDbvt::ICollide {
  explicit ToCallback(btBroadphaseAabbCallback& c) : callback(c) {}
  void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btBroadphaseProxy*>(leaf->data)); }
  btBroadphaseAabbCallback& callback;
};

}  // namespace

Broadphase::Broadphase() = default;

Broadphase::~Broadphase() {
  // The world removes its objects first; whatever is left only needs freeing.
  for (Proxy* p : _moving) delete p;
  struct Free : btDbvt::ICollide {
    void Process(const btDbvtNode* leaf) override { delete static_cast<Proxy*>(leaf->data); }
  } free;
  if (_resting.m_root) btDbvt::enumLeaves(_resting.m_root, free);
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int /*shapeType*/,
                                           void* userPtr, int group, int mask, btDispatcher* /*dispatcher*/) {
  auto* p = new Proxy(aabbMin, aabbMax, userPtr, group, mask);
  p->m_uniqueId = _nextId++;
  const auto* object = static_cast<const btCollisionObject*>(userPtr);
  if (object && object->isStaticObject()) {
    p->volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
    p->leaf = _resting.insert(p->volume, p);
    if (Solid(*p)) p->solidLeaf = _restingSolid.insert(p->volume, p);
    _fresh.push_back(p);
  } else {
    MakeMoving(*p);
  }
  return p;
}

void Broadphase::MakeMoving(Proxy& p) {
  if (p.leaf) {
    _resting.remove(p.leaf);
    p.leaf = nullptr;
    std::erase(_fresh, &p);
  }
  if (p.solidLeaf) {
    _restingSolid.remove(p.solidLeaf);
    p.solidLeaf = nullptr;
  }
  p.moving = true;
  p.changed = true;
  p.volume = btDbvtVolume::FromMM(p.m_aabbMin, p.m_aabbMax);
  p.volume.Expand(btVector3(kMargin, kMargin, kMargin));
  _moving.push_back(&p);
  _sweep.push_back({0, 0, false, 0, 0, &p});
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  auto* p = static_cast<Proxy*>(proxy);
  _pairs.removeOverlappingPairsContainingProxy(p, dispatcher);
  if (p->moving) {
    std::erase(_moving, p);
    std::erase_if(_sweep, [p](const SweepKey& k) { return k.proxy == p; });
  } else {
    _resting.remove(p->leaf);
    if (p->solidLeaf) _restingSolid.remove(p->solidLeaf);
    std::erase(_fresh, p);
  }
  delete p;
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* /*dispatcher*/) {
  auto* p = static_cast<Proxy*>(proxy);
  if (!p->moving) {
    if (aabbMin == p->m_aabbMin && aabbMax == p->m_aabbMax) return;
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    MakeMoving(*p);
    return;
  }
  p->m_aabbMin = aabbMin;
  p->m_aabbMax = aabbMax;
  const btDbvtVolume bounds = btDbvtVolume::FromMM(aabbMin, aabbMax);
  if (p->volume.Contain(bounds)) return;
  p->volume = bounds;
  p->volume.Expand(btVector3(kMargin, kMargin, kMargin));
  p->changed = true;
}

void Broadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabbMin, btVector3& aabbMax) const {
  aabbMin = proxy->m_aabbMin;
  aabbMax = proxy->m_aabbMax;
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                         const btVector3& aabbMin, const btVector3& aabbMax) {
  // Bullet's callers end the ray at rayTo, so only volumes that meet the box around the sweep can
  // pass the ray test; that box check is far cheaper and goes first. A little slack keeps rounding
  // from ever turning away what the exact test would take.
  btVector3 lo = rayFrom, hi = rayFrom;
  lo.setMin(rayTo);
  hi.setMax(rayTo);
  const btVector3 slack(kRaySlack, kRaySlack, kRaySlack);
  const btDbvtVolume reach = btDbvtVolume::FromMM(lo + aabbMin - slack, hi + aabbMax + slack);
  // The volume grown by the swept shape's bounds, against the ray: Bullet's own test of a node.
  auto hits = [&](const btDbvtVolume& v) {
    if (!Intersect(v, reach)) return false;
    btVector3 bounds[2] = {v.Mins() - aabbMax, v.Maxs() - aabbMin};
    btScalar tmin = 1;
    return btRayAabb2(rayFrom, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0,
                      callback.m_lambda_max);
  };
  // The tree in the order of Bullet's walk (child 1 first), so the callback sees the same order.
  // A sweep for solids that has none of the resting ones within reach would find nothing there.
  if (_resting.m_root && (!_solidSweeps || AnySolidResting(reach))) {
    _rayNodes.clear();
    _rayNodes.push_back(_resting.m_root);
    while (!_rayNodes.empty()) {
      const btDbvtNode* n = _rayNodes.back();
      _rayNodes.pop_back();
      if (!hits(n->volume)) continue;
      if (n->isinternal()) {
        _rayNodes.push_back(n->childs[0]);
        _rayNodes.push_back(n->childs[1]);
      } else {
        callback.process(static_cast<btBroadphaseProxy*>(n->data));
      }
    }
  }
  for (std::size_t i = 0; i < _moving.size(); ++i)
    if ((!_solidSweeps || Solid(*_moving[i])) && hits(_moving[i]->volume)) callback.process(_moving[i]);
}

bool Broadphase::AnySolidResting(const btDbvtVolume& reach) {
  bool any = false;
  ForLeavesMeeting(_stack, _restingSolid.m_root, reach, [&any](const btDbvtNode*) {
    any = true;
    return false;
  });
  return any;
}

bool Broadphase::AnySolidMeeting(const btBroadphaseProxy& self, const btVector3& from, const btVector3& to,
                                 btScalar pad) {
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  const btVector3 reach(pad + kRaySlack, pad + kRaySlack, pad + kRaySlack);
  const btDbvtVolume box = btDbvtVolume::FromMM(lo - reach, hi + reach);
  const int group = self.m_collisionFilterGroup, mask = self.m_collisionFilterMask;
  auto round = std::find_if(_solidRounds.begin(), _solidRounds.end(),
                            [&](const SolidRound& r) { return r.group == group && r.mask == mask; });
  if (round == _solidRounds.end()) {
    SolidRound fresh{group, mask, {}};
    for (const Proxy* p : _moving)
      if (Meet(self, *p) && Solid(*p)) fresh.solids.push_back(p);
    round = _solidRounds.insert(round, std::move(fresh));
  }
  for (const Proxy* p : round->solids)
    if (p != &self && Intersect(p->volume, box)) return true;
  bool any = false;
  ForLeavesMeeting(_stack, _restingSolid.m_root, box, [&](const btDbvtNode* n) {
    any = Meet(self, *static_cast<const Proxy*>(n->data));
    return !any;
  });
  return any;
}

bool Broadphase::FarBelowAllItMeets(const btBroadphaseProxy& self, btScalar gap) {
  const btScalar top = static_cast<const Proxy&>(self).volume.Maxs().y() + gap;
  if (_resting.m_root && _resting.m_root->volume.Mins().y() <= top) return false;
  const int group = self.m_collisionFilterGroup, mask = self.m_collisionFilterMask;
  auto round = std::find_if(_lowRounds.begin(), _lowRounds.end(),
                            [&](const LowRound& r) { return r.group == group && r.mask == mask; });
  if (round == _lowRounds.end()) {
    constexpr btScalar kNone = std::numeric_limits<btScalar>::infinity();
    LowRound fresh{group, mask, kNone, kNone, nullptr};
    for (const Proxy* p : _moving) {
      if (!Meet(self, *p)) continue;
      const btScalar bottom = p->volume.Mins().y();
      if (bottom < fresh.lowest) {
        fresh.second = fresh.lowest;
        fresh.lowest = bottom;
        fresh.lowestProxy = p;
      } else if (bottom < fresh.second) {
        fresh.second = bottom;
      }
    }
    round = _lowRounds.insert(round, fresh);
  }
  return (round->lowestProxy == &self ? round->second : round->lowest) > top;
}

bool Broadphase::Paired(const btBroadphaseProxy& proxy) const {
  const btBroadphasePairArray& pairs = _pairs.getOverlappingPairArray();
  for (int i = 0; i < pairs.size(); ++i)
    if (pairs[i].m_pProxy0 == &proxy || pairs[i].m_pProxy1 == &proxy) return true;
  return false;
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  const btDbvtVolume query = btDbvtVolume::FromMM(aabbMin, aabbMax);
  if (_resting.m_root) {
    ToCallback to(callback);
    _resting.collideTV(_resting.m_root, query, to);
  }
  for (std::size_t i = 0; i < _moving.size(); ++i)
    if (Intersect(_moving[i]->volume, query)) callback.process(_moving[i]);
}

void Broadphase::getBroadphaseAabb(btVector3& aabbMin, btVector3& aabbMax) const {
  btDbvtVolume all;
  bool any = false;
  if (_resting.m_root) {
    all = _resting.m_root->volume;
    any = true;
  }
  for (const Proxy* p : _moving) {
    if (any)
      Merge(all, p->volume, all);
    else
      all = p->volume;
    any = true;
  }
  if (!any) all = btDbvtVolume::FromCR(btVector3(0, 0, 0), 0);
  aabbMin = all.Mins();
  aabbMax = all.Maxs();
}

void Broadphase::Pair(Proxy& a, Proxy& b) { _pairs.addOverlappingPair(&a, &b); }

void Broadphase::PairWithResting(Proxy& p) {
  ForLeavesMeeting(_stack, _resting.m_root, p.volume, [this, &p](const btDbvtNode* n) {
    if (n->data != &p) Pair(p, *static_cast<Proxy*>(n->data));
    return true;
  });
}

// Moving volumes against each other: sorted along the axis they spread most on (kept from step to
// step, so the sort has little to do), each meets only those that start before it ends.
void Broadphase::PairMoving() {
  const std::size_t n = _sweep.size();
  if (n < 2) return;
  btVector3 lo = _sweep[0].proxy->volume.Center(), hi = lo;
  for (const SweepKey& k : _sweep) {
    lo.setMin(k.proxy->volume.Center());
    hi.setMax(k.proxy->volume.Center());
  }
  const int axis = (hi - lo).maxAxis();
  int groups = 0;  // every layer among the moving volumes
  for (SweepKey& k : _sweep) {
    k.lo = k.proxy->volume.Mins()[axis];
    k.hi = k.proxy->volume.Maxs()[axis];
    k.changed = k.proxy->changed;
    k.group = k.proxy->m_collisionFilterGroup;
    k.mask = k.proxy->m_collisionFilterMask;
    groups |= k.group;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const SweepKey key = _sweep[i];
    std::size_t j = i;
    for (; j > 0 && _sweep[j - 1].lo > key.lo; --j) _sweep[j] = _sweep[j - 1];
    _sweep[j] = key;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const SweepKey& a = _sweep[i];
    if (!(a.mask & groups)) continue;  // meets no layer that moves (a chain member, mostly)
    for (std::size_t j = i + 1; j < n && _sweep[j].lo <= a.hi; ++j) {
      const SweepKey& b = _sweep[j];
      // Two volumes that kept their bounds keep their pair (or its absence). Two whose layers do
      // not meet would be turned away by the pair cache's filter; most neighbours in the chain are
      // such, so that goes first.
      if ((a.changed || b.changed) && Meet(a.group, a.mask, b.group, b.mask) &&
          Intersect(a.proxy->volume, b.proxy->volume))
        Pair(*a.proxy, *b.proxy);
    }
  }
}

void Broadphase::DropSeparated(btDispatcher* dispatcher) {
  btBroadphasePairArray& pairs = _pairs.getOverlappingPairArray();
  for (int i = 0; i < pairs.size();) {
    auto* a = static_cast<Proxy*>(pairs[i].m_pProxy0);
    auto* b = static_cast<Proxy*>(pairs[i].m_pProxy1);
    if ((a->changed || b->changed) && !Intersect(a->volume, b->volume))
      _pairs.removeOverlappingPair(a, b, dispatcher);  // moves the last pair into slot i
    else
      ++i;
  }
}

// The moving volumes mostly move together (the chain, the tower), so the resting tree is walked
// once for the box around all that changed; each then meets the few resting volumes found. Spread
// far apart, they would find too many that way, and each walks the tree on its own.
void Broadphase::PairChangedWithResting() {
  if (!_resting.m_root) return;
  // One clear of every resting volume (a body falling below the level) meets none of them, and
  // would only stretch the box.
  const btDbvtVolume& everything = _resting.m_root->volume;
  _changed.clear();
  for (Proxy* p : _moving)
    if (p->changed && Intersect(p->volume, everything)) _changed.push_back(p);
  if (_changed.empty()) return;
  btDbvtVolume all = _changed[0]->volume;
  for (const Proxy* p : _changed) Merge(all, p->volume, all);
  _near.clear();
  ForLeavesMeeting(_stack, _resting.m_root, all, [this](const btDbvtNode* n) {
    _near.push_back(static_cast<Proxy*>(n->data));
    return _near.size() <= kNearMax;
  });
  if (_near.size() > kNearMax) {
    for (Proxy* p : _changed) PairWithResting(*p);
    return;
  }
  for (Proxy* p : _changed)
    for (Proxy* r : _near)
      if (Meet(*p, *r) && Intersect(p->volume, r->volume)) Pair(*p, *r);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  PairMoving();
  PairChangedWithResting();
  for (Proxy* p : _fresh) {
    p->changed = true;  // checked against every pair below, then settled again
    PairWithResting(*p);
    for (Proxy* m : _moving)
      if (Intersect(p->volume, m->volume)) Pair(*p, *m);
  }
  DropSeparated(dispatcher);
  for (Proxy* p : _moving) p->changed = false;
  for (Proxy* p : _fresh) p->changed = false;
  _fresh.clear();
}

}  // namespace sky

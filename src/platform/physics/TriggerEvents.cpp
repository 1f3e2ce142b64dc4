/*
 * Turns Bullet's contact manifolds into one enter call per side when a pair with a trigger starts
 * touching. Collect reduces the manifolds to sorted pair keys, queues those absent from the
 * previous call's keys, and Dispatch then runs the handlers. Dispatch leaves the queue filled and
 * Collect empties it, so the two must alternate: a second Dispatch would raise the same pairs
 * again.
 */
#include "platform/physics/TriggerEvents.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <utility>

#include "platform/data/PhysicsLayers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void TriggerEvents::Collect(btCollisionDispatcher& dispatcher, const PhysicsLayers& layers) {
  _candidates.clear();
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
    // The lower serial goes in the high 32 bits, so serials 7 and 3 give (3 << 32) | 7 whichever
    // body Bullet lists first.
    if (a->serial > b->serial) std::swap(a, b);
    _candidates.push_back({(std::uint64_t{a->serial} << 32) | b->serial, penetrating, a, b});
  }
  // Puts a pair's manifolds side by side for the merge below and leaves _next sorted, as the next
  // call's binary_search needs.
  std::sort(_candidates.begin(), _candidates.end(),
            [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
  _next.clear();
  _enters.clear();
  for (std::size_t i = 0; i < _candidates.size(); ++i) {
    Candidate c = _candidates[i];
    while (i + 1 < _candidates.size() && _candidates[i + 1].key == c.key) c.penetrating |= _candidates[++i].penetrating;
    const bool was = std::binary_search(_touching.begin(), _touching.end(), c.key);
    // A near pair that has not penetrated is not remembered, so it can still enter in a later
    // step.
    if (!was && !c.penetrating) continue;
    _next.push_back(c.key);
    if (!was)
      _enters.push_back({Ref<Collider>(c.lo->collider), Ref<Collider>(c.hi->collider), c.lo->layer, c.hi->layer});
  }
  _touching.swap(_next);
}

// OnTriggerEnter(other) on each live, enabled component of `self`'s node, until the node or
// `other` is destroyed.
void TriggerEvents::Deliver(Collider& self, Collider& other) {
  const Ref<Node> node(self.GetNode());
  const Ref<Collider> otherRef(other);
  // Handlers may change the component list, so the loop walks refs taken beforehand.
  _scratch.clear();
  for (const auto& c : self.GetNode().Components()) _scratch.emplace_back(c.get());
  for (const Ref<Component>& r : _scratch) {
    if (!node || !otherRef) break;
    Component* c = r.Get();
    if (c && c->IsActiveAndEnabled()) c->OnTriggerEnter(*otherRef.Get());
  }
}

void TriggerEvents::Dispatch(Engine& engine) {
  _dispatching = true;
  for (std::size_t i = 0; i < _enters.size(); ++i) {
    Collider* a = _enters[i].a.Get();
    Collider* b = _enters[i].b.Get();
    if (!a || !b) continue;
    if (engine.trace.Enabled())
      engine.trace.Emit("trigger_enter", {{"a", a->GetNode().Path()},
                                          {"b", b->GetNode().Path()},
                                          {"layer_a", _enters[i].layerA},
                                          {"layer_b", _enters[i].layerB}});
    Deliver(*a, *b);
    // The first Deliver may have destroyed either collider, so both are looked up again.
    a = _enters[i].a.Get();
    b = _enters[i].b.Get();
    if (a && b) Deliver(*b, *a);
  }
  _dispatching = false;
}

}  // namespace sky

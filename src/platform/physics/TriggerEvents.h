#pragma once
// Step 3 of the physics world: which trigger pairs began to touch in a step, and their
// OnTriggerEnter calls and trace events.
#include <cstdint>
#include <vector>

#include "platform/core/Object.h"

class btCollisionDispatcher;

namespace sky {

class Collider;
class Component;
class Engine;
class PhysicsLayers;
struct PhysicsBody;

class TriggerEvents {
 public:
  /// Pairs touching now against those touching after the last step. A pair begins on a contact
  /// point at distance <= 0 and lasts while its manifold keeps any point, which keeps grazing
  /// contacts from flickering.
  void Collect(btCollisionDispatcher& dispatcher, const PhysicsLayers& layers);
  /// Raises the pairs Collect found, in the order of their keys.
  void Dispatch(Engine& engine);
  /// Inside Dispatch: a handler is running.
  bool Dispatching() const { return _dispatching; }

 private:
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

  void Deliver(Collider& self, Collider& other);

  bool _dispatching = false;
  std::vector<Candidate> _candidates;
  std::vector<std::uint64_t> _touching;  // sorted pair keys
  std::vector<std::uint64_t> _next;
  std::vector<Enter> _enters;
  std::vector<Ref<Component>> _scratch;
};

}  // namespace sky

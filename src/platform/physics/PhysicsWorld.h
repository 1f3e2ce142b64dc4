#pragma once
// The physics of one engine, on Bullet: created by the first collider, it runs fixed steps of
// 1/60 s of game time at the physics stage of the frame (none while the time scale is 0).
//
// Each step:
//  1. every collider on an active node is brought in line with its node: static, kinematic and
//     trigger volumes take their node's world pose; shape, layer, trigger flag and rigid-body
//     settings changed since the last step take effect; colliders on inactive nodes or disabled
//     leave the simulation;
//  2. dynamic bodies are simulated and their poses written back to their nodes;
//  3. every pair that started to overlap in this step, at least one of them a trigger and their
//     layers meeting in the layer table, raises OnTriggerEnter(other) once on each live, enabled
//     component of both nodes, in a fixed order, and is recorded in the trace as "trigger_enter".
//     A pair that stays overlapping raises nothing more; one that separates and meets again raises
//     again. Colliders under one rigid body (or on one node) never meet each other.
#include <cstdint>
#include <memory>

#include "platform/core/Math.h"
#include "platform/scene/Engine.h"

namespace sky {

class Collider;
class Node;

class PhysicsWorld : public Service {
 public:
  static constexpr float kStep = 1.0f / 60.0f;
  /// Frames that would need more steps than this drop the excess time.
  static constexpr int kMaxStepsPerFrame = 64;

  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  /// Runs one fixed step now (the frame hook runs them as game time passes).
  void Step();
  std::int64_t StepCount() const;

  /// Metres per second squared; (0, -9.81, 0) unless changed.
  Vec3 Gravity() const;
  void SetGravity(const Vec3& gravity);

  /// Whether the collider takes part in the simulation (as of the last step).
  bool InSimulation(const Collider& collider) const;
  /// Colliders taking part in the simulation (as of the last step).
  int BodyCount() const;

  // Called by Collider and Rigidbody.
  void Add(Collider& collider);
  void Remove(Collider& collider);
  /// A rigid body appeared or went: colliders re-read which body they belong to.
  void StructureChanged();
  /// The collider changed (a setter): it is brought in line at the next step.
  void Wake(Collider& collider);
  /// The rigid body of `node` changed (a setter): its colliders are brought in line at the next step.
  void WakeNode(const Node& node);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace sky

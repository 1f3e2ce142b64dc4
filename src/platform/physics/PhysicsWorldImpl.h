#pragma once
// The state of one physics world, shared by its files: PhysicsWorld.cpp steps it and answers the
// components, BodySync.cpp brings colliders in line with their nodes and writes dynamic bodies
// back, TriggerEvents raises the trigger pairs, MovingWorld and Broadphase are what Bullet runs.
#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/Broadphase.h"
#include "platform/physics/ExactTriggerTests.h"
#include "platform/physics/MovingWorld.h"
#include "platform/physics/PhysicsBody.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/ShapeBuilder.h"
#include "platform/physics/TriggerEvents.h"

namespace sky {

class Node;
class PhysicsLayers;

// Below this many volumes a rebuilt tree is finished bottom up, which costs the cube of the count.
constexpr int kBottomUpLeaves = 32;
// New static volumes of one step from this many on are added spread out (see AddNewStatics).
constexpr std::size_t kSpreadBatch = 64;

struct PhysicsWorld::Impl {
  explicit Impl(Engine& e);
  ~Impl();

  void Step();
  void FrameHook();
  void RebalanceStaticTree();

  // Body sync (BodySync.cpp).
  void Report(PhysicsBody& e, const std::string& why);
  void WakeContacts(const btCollisionObject* obj);
  void Leave(PhysicsBody& e);
  void Resolve(PhysicsBody& e);
  void Configure(PhysicsBody& e, BodyKind kind, const Rigidbody* rb);
  void ApplyGravity(PhysicsBody& e, bool useGravity);
  bool Settled(const PhysicsBody& e) const;
  bool AsBuilt(const PhysicsBody& e) const;
  void Sync(PhysicsBody& e);
  void NoteSettled(PhysicsBody& e, const Rigidbody* rb);
  void SyncChanged(PhysicsBody& e);
  void AddNewStatics();
  bool StillClear(const PhysicsBody& e) const;
  static constexpr btScalar kClearGap = 2.0f;
  void FallClearOfAll();
  static void FallOn(PhysicsBody& e);
  void SyncRigidbody(PhysicsBody& e, Rigidbody& rb);
  void WriteBack();
  void WakeSubtree(const Node& node);
  bool Asleep(const PhysicsBody& e) const;
  void WakeStirred();
  void SyncAwake();

  void Wake(PhysicsBody& e) {
    if (e.awake) return;
    e.awake = true;
    awake.push_back(&e);
  }

  Engine& engine;
  PhysicsLayers& layers;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  ExactTriggerTests exactTriggers{dispatcher, config};
  Broadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  MovingWorld world;
  PairFilter filter;

  std::vector<std::unique_ptr<PhysicsBody>> bodies;
  std::vector<PhysicsBody*> awake;  // in the order of `bodies` once sorted at the step
  std::vector<const Node*> wakeStack;
  std::vector<Node*> changed;
  ShapeCache shapes;
  std::vector<PhysicsBody*> newStatic;  // added to the world after the sync pass
  struct Keyed {
    std::uint32_t key;
    std::size_t index;
    PhysicsBody* body;
  };
  std::vector<Keyed> keyed;
  std::uint64_t syncedEpoch = 0;
  std::uint64_t syncedTable = 0;
  std::uint64_t syncPass = 0;
  std::uint32_t nextSerial = 1;
  std::uint64_t epoch = 1;
  double accumulator = 0;
  std::int64_t stepCount = 0;
  int balancedLeaves = 0;

  TriggerEvents triggers;
};

}  // namespace sky

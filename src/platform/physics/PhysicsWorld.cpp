/*
 * Steps the simulation at a fixed rate and keeps one record for each registered collider. A record
 * is reached from the owning list, from its collider and from a chain on its node, so adding and
 * removing must keep all three in agreement. Waking a collider only queues its record, and a
 * structure change only raises the epoch; the sync that opens the next step takes them up. Poses
 * are written back before trigger handlers run, so handlers see the finished step.
 */
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/core/Log.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorldImpl.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace sky {

namespace {

// Slack on the step accumulator so a frame of exactly 1/60 s runs exactly one step.
constexpr double kStepSlack = 1e-6;

}  // namespace

PhysicsWorld::Impl::Impl(Engine& e)
    : engine(e),
      layers(e.Get<PhysicsLayers>()),
      dispatcher(&config),
      world(&dispatcher, &broadphase, &solver, &config) {
  engine.scene.WatchChanges();
  world.setGravity(btVector3(0, -9.81f, 0));
  world.getPairCache()->setOverlapFilterCallback(&filter);
  // Static bodies never move (a moved one turns kinematic), so only active bodies need new bounds.
  world.setForceUpdateAllAabbs(false);
}

// The world holds raw pointers to the bodies, so each one leaves it before its record is freed.
// Clearing the back pointers keeps colliders and nodes from pointing at freed records.
PhysicsWorld::Impl::~Impl() {
  for (auto& e : bodies) {
    if (e->inWorld) world.removeRigidBody(e->body.get());
    e->collider->GetNode()._physicsBodies = nullptr;
    e->collider->_world = nullptr;
    e->collider->_body = nullptr;
  }
  bodies.clear();
}

void PhysicsWorld::Impl::Step() {
  if (triggers.Dispatching()) {
    Log::Error("Physics: Step called from a trigger handler; ignored");
    return;
  }
  SyncAwake();
  // With zero substeps allowed, Bullet takes the given time as one step and carries no remainder;
  // FrameHook does the accumulating.
  world.stepSimulation(kStep, 0, kStep);
  WakeStirred();
  RebalanceStaticTree();
  WriteBack();
  FallClearOfAll();
  triggers.Collect(dispatcher, layers);
  ++stepCount;
  triggers.Dispatch(engine);
}

// Static volumes go into the resting tree one insert at a time; volumes laid out in order (a
// track along z) make that tree a list, and every moving volume then walks it. Rebuild it
// top-down whenever it has changed by more than a few volumes.
void PhysicsWorld::Impl::RebalanceStaticTree() {
  const int leaves = broadphase.RestingCount();
  const int change = std::abs(leaves - balancedLeaves);
  // With 400 volumes at the last rebuild the limit is 50, so a change of 51 rebuilds; small trees
  // use 16.
  if (change <= std::max(16, balancedLeaves / 8)) return;
  broadphase.RebalanceResting(kBottomUpLeaves);
  balancedLeaves = leaves;
}

void PhysicsWorld::Impl::FrameHook() {
  accumulator += engine.time.DeltaTime();
  int steps = 0;
  while (accumulator + kStepSlack >= kStep) {
    // A frame of 2 s owes 120 steps: 64 run and the time of the other 56 is dropped, so it cannot
    // burden the next frame.
    if (steps == kMaxStepsPerFrame) {
      accumulator = 0;
      break;
    }
    accumulator -= kStep;
    Step();
    ++steps;
  }
}

PhysicsWorld::PhysicsWorld(Engine& engine) : _impl(std::make_unique<Impl>(engine)) {
  engine.AddHook(FrameStage::Physics, [this] { _impl->FrameHook(); });
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step() { _impl->Step(); }
std::int64_t PhysicsWorld::StepCount() const { return _impl->stepCount; }

Vec3 PhysicsWorld::Gravity() const { return FromBt(_impl->world.getGravity()); }

void PhysicsWorld::SetGravity(const Vec3& gravity) {
  _impl->world.setGravity(ToBt(gravity));
  for (auto& e : _impl->bodies)
    if (e->inWorld && e->kind == BodyKind::Dynamic) e->body->activate(true);
}

bool PhysicsWorld::InSimulation(const Collider& collider) const { return collider._body && collider._body->inWorld; }

int PhysicsWorld::BodyCount() const {
  int n = 0;
  for (const auto& e : _impl->bodies) n += e->inWorld ? 1 : 0;
  return n;
}

void PhysicsWorld::Add(Collider& collider) {
  if (collider._world) return;
  auto e = std::make_unique<PhysicsBody>();
  e->collider = &collider;
  e->serial = _impl->nextSerial++;
  e->index = _impl->bodies.size();
  collider._world = this;
  collider._body = e.get();
  Node& node = collider.GetNode();
  e->nextOnNode = node._physicsBodies;
  node._physicsBodies = e.get();
  // Stops at the first node already marked, which relies on everything above a marked node being
  // marked too.
  for (Node* n = &node; n && !n->_physicsBelow; n = n->_parent) n->_physicsBelow = true;
  _impl->Wake(*e);
  _impl->bodies.push_back(std::move(e));
}

void PhysicsWorld::Remove(Collider& collider) {
  PhysicsBody* e = collider._body;
  if (collider._world != this || !e) return;
  _impl->Leave(*e);
  if (e->rigidbody.Raw()) ++_impl->epoch;
  collider._world = nullptr;
  collider._body = nullptr;
  for (PhysicsBody** link = &collider.GetNode()._physicsBodies; *link; link = &(*link)->nextOnNode)
    if (*link == e) {
      *link = e->nextOnNode;
      break;
    }
  // The awake list holds raw pointers, so the entry must go before pop_back frees the record.
  if (e->awake) std::erase(_impl->awake, e);
  auto& list = _impl->bodies;
  const std::size_t i = e->index;
  // The last record fills the gap, so removal shifts nothing: of five records, removing index 1
  // moves index 4 there and renumbers it.
  if (i + 1 != list.size()) {
    std::swap(list[i], list.back());
    list[i]->index = i;
  }
  list.pop_back();
}

void PhysicsWorld::StructureChanged() { ++_impl->epoch; }

void PhysicsWorld::WakeNode(const Node& node) {
  for (PhysicsBody* b = node._physicsBodies; b; b = b->nextOnNode) _impl->Wake(*b);
}

void PhysicsWorld::Wake(Collider& collider) {
  if (collider._world == this && collider._body) _impl->Wake(*collider._body);
}

}  // namespace sky

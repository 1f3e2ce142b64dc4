#pragma once
// The floors of the level sim. A run of the game is recorded as the bodies its physics world
// steps (each active collider's shape, kind, trigger flag, layer and world pose, as the step at
// the start of the next frame finds them), then played back, frame by frame, by
//  - a stock Bullet world: the default collision configuration, a dbvt broadphase, the
//    sequential impulse solver, one fixed step of 1/60 s per frame as the game steps its own,
//    and the pairs touching a trigger read from the contact manifolds, each new one an enter;
//  - a brute-force overlap: the bounds of every body that moved in the frame against those of
//    every other body, where their layers meet.
// Neither keeps anything of the game: they show what the same bodies and motion cost anywhere.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/data/PhysicsLayers.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace sky::bench {

struct BodyPose {
  Vec3 origin{0};
  Quat rotation = kIdentity;
  bool operator==(const BodyPose&) const = default;
};

struct RecordedBody {
  enum class Kind : std::uint8_t { Static, Kinematic, Dynamic };
  ColliderShape shape;
  Kind kind = Kind::Static;
  bool trigger = false;
  int layer = 0;
  std::uint32_t mask = 0;  // the layers it meets
  float mass = 0;
};

struct BodyOp {
  enum class Type : std::uint8_t { Add, Remove, Move };
  Type type = Type::Add;
  std::uint32_t body = 0;  // index into BodyRecording::bodies
  BodyPose pose;
  Vec3 velocity{0};  // dynamic bodies
};

struct BodyRecording {
  std::vector<RecordedBody> bodies;
  std::vector<BodyOp> ops;
  std::vector<std::size_t> frameEnds;  // frame f applies ops [frameEnds[f - 1], frameEnds[f])
  std::int64_t bodyFrames = 0;         // bodies summed over frames
  std::int64_t triggerFrames = 0;
  std::int64_t moves = 0;  // moved bodies summed over frames (dynamic ones included)
  std::int64_t dynamicFrames = 0;
  std::size_t Frames() const { return frameEnds.size(); }
  std::size_t Begin(std::size_t f) const { return f == 0 ? 0 : frameEnds[f - 1]; }
};

/// Records the bodies of a run, one Capture before each frame.
class BodyRecorder {
 public:
  void Capture(Engine& engine) {
    ++_pass;
    engine.scene.AllOfType(_colliders);
    const PhysicsLayers* layers = engine.Find<PhysicsLayers>();
    for (Collider* c : _colliders) {
      if (!c->IsActiveAndEnabled()) continue;
      const Node& node = c->GetNode();
      const int layer = node.Layer();
      if (!LayerTable::Valid(layer)) continue;
      const Mat4 m = node.LocalToWorld();
      const Vec3 scale(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
      const BodyPose pose{Vec3(m * Vec4(c->Center(), 1.0f)), node.Rotation()};
      RecordedBody info;
      info.shape = c->ShapeFor(scale);
      info.trigger = c->IsTrigger();
      info.layer = layer;
      info.mask = layers ? layers->Table().MaskOf(layer) : ~0u;
      const Rigidbody* rb = c->AttachedRigidbody();
      if (rb) {
        info.kind = !rb->IsKinematic() && Primary(*c) ? RecordedBody::Kind::Dynamic : RecordedBody::Kind::Kinematic;
        info.mass = rb->Mass();
      }
      const auto it = _tracks.find(c);
      if (it != _tracks.end()) {
        Track& t = it->second;
        const RecordedBody& old = _rec.bodies[t.body];
        const bool moved = !(pose == t.pose);
        // A volume without a rigid body is static until it first moves, kinematic from then on.
        if (!rb && (old.kind == RecordedBody::Kind::Kinematic || moved)) info.kind = RecordedBody::Kind::Kinematic;
        if (Same(old, info)) {
          t.seen = _pass;
          if (moved || info.kind == RecordedBody::Kind::Dynamic) {
            _rec.ops.push_back({BodyOp::Type::Move, t.body, pose, rb ? rb->Velocity() : Vec3(0)});
            t.pose = pose;
          }
          continue;
        }
        _rec.ops.push_back({BodyOp::Type::Remove, t.body, {}, {}});
        _tracks.erase(it);
      }
      const auto id = static_cast<std::uint32_t>(_rec.bodies.size());
      _rec.bodies.push_back(info);
      _rec.ops.push_back({BodyOp::Type::Add, id, pose, rb ? rb->Velocity() : Vec3(0)});
      _tracks[c] = {id, pose, _pass};
    }
    _gone.clear();
    for (const auto& [c, t] : _tracks)
      if (t.seen != _pass) _gone.push_back(t.body);
    std::sort(_gone.begin(), _gone.end());
    for (const std::uint32_t id : _gone) _rec.ops.push_back({BodyOp::Type::Remove, id, {}, {}});
    std::erase_if(_tracks, [this](const auto& entry) { return entry.second.seen != _pass; });
    for (std::size_t i = _rec.frameEnds.empty() ? 0 : _rec.frameEnds.back(); i < _rec.ops.size(); ++i)
      if (_rec.ops[i].type != BodyOp::Type::Remove) ++_rec.moves;
    for (const auto& [c, t] : _tracks) {
      ++_rec.bodyFrames;
      _rec.triggerFrames += _rec.bodies[t.body].trigger ? 1 : 0;
      _rec.dynamicFrames += _rec.bodies[t.body].kind == RecordedBody::Kind::Dynamic ? 1 : 0;
    }
    _rec.frameEnds.push_back(_rec.ops.size());
  }

  BodyRecording Take() { return std::move(_rec); }

 private:
  // The collider a rigid body simulates: the first active one on its node.
  static bool Primary(const Collider& c) {
    for (const Collider* other : c.GetNode().GetComponents<Collider>())
      if (other->IsActiveAndEnabled()) return other == &c;
    return false;
  }
  static bool Same(const RecordedBody& a, const RecordedBody& b) {
    if (a.kind != b.kind || a.trigger != b.trigger || a.layer != b.layer || a.mask != b.mask ||
        a.shape.kind != b.shape.kind || a.mass != b.mass)
      return false;
    // A turn alone leaves the scale a unit in the last place off; that is the same shape.
    for (int i = 0; i < 3; ++i) {
      const float x = a.shape.dims[i], y = b.shape.dims[i];
      if (!(std::abs(x - y) <= 1e-5f * std::max(std::abs(x), std::abs(y)))) return false;
    }
    return true;
  }

  struct Track {
    std::uint32_t body = 0;
    BodyPose pose;
    std::uint64_t seen = 0;
  };
  std::unordered_map<const Collider*, Track> _tracks;
  std::vector<Collider*> _colliders;
  std::vector<std::uint32_t> _gone;
  std::uint64_t _pass = 0;
  BodyRecording _rec;
};

/// The recorded bodies in a stock Bullet world.
class StockBulletWorld {
 public:
  static constexpr btScalar kStep = 1.0f / 60.0f;

  explicit StockBulletWorld(const BodyRecording& rec) : _rec(rec), _bodies(rec.bodies.size()) {
    _world.setGravity(btVector3(0, -9.81f, 0));
  }
  ~StockBulletWorld() {
    for (auto& b : _bodies)
      if (b) _world.removeRigidBody(b.get());
  }
  StockBulletWorld(const StockBulletWorld&) = delete;
  StockBulletWorld& operator=(const StockBulletWorld&) = delete;

  void Frame(std::size_t f) {
    for (std::size_t i = _rec.Begin(f); i < _rec.frameEnds[f]; ++i) Apply(_rec.ops[i]);
    _world.stepSimulation(kStep, 0, kStep);
    _now.clear();
    const int n = _dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = _dispatcher.getManifoldByIndexInternal(i);
      if (m->getNumContacts() == 0) continue;
      const auto a = static_cast<std::uint32_t>(m->getBody0()->getUserIndex());
      const auto b = static_cast<std::uint32_t>(m->getBody1()->getUserIndex());
      if (!_rec.bodies[a].trigger && !_rec.bodies[b].trigger) continue;
      _now.push_back((std::uint64_t{std::min(a, b)} << 32) | std::max(a, b));
    }
    std::sort(_now.begin(), _now.end());
    for (const std::uint64_t key : _now) _enters += std::binary_search(_touching.begin(), _touching.end(), key) ? 0 : 1;
    _touching.swap(_now);
  }

  std::int64_t Enters() const { return _enters; }

 private:
  static btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
  static btTransform ToBt(const BodyPose& p) {
    return btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w), ToBt(p.origin));
  }

  btCollisionShape* Shape(const ColliderShape& s) {
    std::unique_ptr<btCollisionShape>& slot = _shapes[{static_cast<int>(s.kind), s.dims.x, s.dims.y, s.dims.z}];
    if (slot) return slot.get();
    constexpr float kMin = 1e-4f;
    switch (s.kind) {
      case ColliderShape::Kind::Box:
        slot = std::make_unique<btBoxShape>(ToBt(glm::max(s.dims, Vec3(kMin))));
        break;
      case ColliderShape::Kind::Sphere:
        slot = std::make_unique<btSphereShape>(std::max(s.dims.x, kMin));
        break;
      case ColliderShape::Kind::Capsule: {
        const float r = std::max(s.dims.x, kMin), h = std::max(s.dims.y - 2 * r, 0.0f);
        const int axis = static_cast<int>(s.dims.z);
        if (axis == 0)
          slot = std::make_unique<btCapsuleShapeX>(r, h);
        else if (axis == 2)
          slot = std::make_unique<btCapsuleShapeZ>(r, h);
        else
          slot = std::make_unique<btCapsuleShape>(r, h);
        break;
      }
    }
    return slot.get();
  }

  void Apply(const BodyOp& op) {
    std::unique_ptr<btRigidBody>& body = _bodies[op.body];
    const RecordedBody& info = _rec.bodies[op.body];
    switch (op.type) {
      case BodyOp::Type::Add: {
        btCollisionShape* shape = Shape(info.shape);
        const bool dynamic = info.kind == RecordedBody::Kind::Dynamic;
        const btScalar mass = dynamic ? std::max(info.mass, 1e-3f) : 0;
        btVector3 inertia(0, 0, 0);
        if (dynamic) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
        ci.m_startWorldTransform = ToBt(op.pose);
        body = std::make_unique<btRigidBody>(ci);
        body->setUserIndex(static_cast<int>(op.body));
        int flags = body->getCollisionFlags();
        if (info.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (info.kind == RecordedBody::Kind::Kinematic) {
          flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
          body->setActivationState(DISABLE_DEACTIVATION);
        }
        body->setCollisionFlags(flags);
        if (dynamic) body->setLinearVelocity(ToBt(op.velocity));
        _world.addRigidBody(body.get(), static_cast<int>(LayerMaskOf(info.layer)), static_cast<int>(info.mask));
        break;
      }
      case BodyOp::Type::Remove:
        _world.removeRigidBody(body.get());
        body.reset();
        break;
      case BodyOp::Type::Move:
        body->setWorldTransform(ToBt(op.pose));
        if (info.kind == RecordedBody::Kind::Dynamic) {
          body->setLinearVelocity(ToBt(op.velocity));
          body->activate();
        }
        break;
    }
  }

  const BodyRecording& _rec;
  btDefaultCollisionConfiguration _config;
  btCollisionDispatcher _dispatcher{&_config};
  btDbvtBroadphase _broadphase;
  btSequentialImpulseConstraintSolver _solver;
  btDiscreteDynamicsWorld _world{&_dispatcher, &_broadphase, &_solver, &_config};
  std::map<std::tuple<int, float, float, float>, std::unique_ptr<btCollisionShape>> _shapes;
  std::vector<std::unique_ptr<btRigidBody>> _bodies;
  std::vector<std::uint64_t> _touching, _now;
  std::int64_t _enters = 0;
};

/// The recorded bodies as axis-aligned bounds, those that moved in a frame tested against all.
class BruteOverlap {
 public:
  explicit BruteOverlap(const BodyRecording& rec)
      : _rec(rec), _boxes(rec.bodies.size()), _slot(rec.bodies.size()), _movedAt(rec.bodies.size(), ~0ull) {}

  void Frame(std::size_t f) {
    _moved.clear();
    for (std::size_t i = _rec.Begin(f); i < _rec.frameEnds[f]; ++i) {
      const BodyOp& op = _rec.ops[i];
      if (op.type == BodyOp::Type::Remove) {
        const std::uint32_t at = _slot[op.body];
        _live[at] = _live.back();
        _slot[_live[at]] = at;
        _live.pop_back();
        _movedAt[op.body] = ~0ull;
        continue;
      }
      if (op.type == BodyOp::Type::Add) {
        _slot[op.body] = static_cast<std::uint32_t>(_live.size());
        _live.push_back(op.body);
      }
      Bounds(_rec.bodies[op.body], op.pose, _boxes[op.body]);
      if (_movedAt[op.body] != f) _moved.push_back(op.body);
      _movedAt[op.body] = f;
    }
    for (const std::uint32_t m : _moved) {
      if (_movedAt[m] != f) continue;  // moved, then removed
      const Box& a = _boxes[m];
      const RecordedBody& ai = _rec.bodies[m];
      for (const std::uint32_t o : _live) {
        // Each pair of two moved bodies once.
        if (o == m || (_movedAt[o] == f && o < m)) continue;
        const RecordedBody& oi = _rec.bodies[o];
        if (!(ai.mask & LayerMaskOf(oi.layer)) || !(oi.mask & LayerMaskOf(ai.layer))) continue;
        const Box& b = _boxes[o];
        _overlaps += a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
                     b.lo.z <= a.hi.z;
      }
    }
  }

  std::int64_t Overlaps() const { return _overlaps; }

 private:
  struct Box {
    Vec3 lo{0}, hi{0};
  };

  static void Bounds(const RecordedBody& body, const BodyPose& pose, Box& out) {
    const glm::mat3 r = glm::mat3_cast(pose.rotation);
    const ColliderShape& s = body.shape;
    Vec3 half(0);
    switch (s.kind) {
      case ColliderShape::Kind::Box:
        for (int i = 0; i < 3; ++i) half += glm::abs(r[i]) * s.dims[i];
        break;
      case ColliderShape::Kind::Sphere:
        half = Vec3(s.dims.x);
        break;
      case ColliderShape::Kind::Capsule: {
        const int axis = std::clamp(static_cast<int>(s.dims.z), 0, 2);
        half = glm::abs(r[axis]) * std::max(0.5f * s.dims.y - s.dims.x, 0.0f) + Vec3(s.dims.x);
        break;
      }
    }
    out.lo = pose.origin - half;
    out.hi = pose.origin + half;
  }

  const BodyRecording& _rec;
  std::vector<Box> _boxes;
  std::vector<std::uint32_t> _slot;  // where each live body is in _live
  std::vector<std::uint64_t> _movedAt;
  std::vector<std::uint32_t> _live, _moved;
  std::int64_t _overlaps = 0;
};

}  // namespace sky::bench

#pragma once
// A small world for physics tests: nodes with colliders and a recorder of trigger enters, on a
// layer table of the test's own so the cases do not depend on the game's data.
#include <functional>
#include <string>
#include <vector>

#include "platform/data/PhysicsLayers.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky::test {

// Layers of the test table.
constexpr int kDefault = 0;
constexpr int kMember = 6;
constexpr int kNotMember = 7;
constexpr int kDead = 8;
constexpr int kGem = 12;
constexpr int kSensor = 13;

/// Member meets NotMember and Gem, Sensor meets Gem, Default meets Default and Dead; nothing else.
inline LayerTable TestLayers() {
  LayerTable t;
  t.SetName(kMember, "Member");
  t.SetName(kNotMember, "NotMember");
  t.SetName(kDead, "Dead");
  t.SetName(kGem, "Gem");
  t.SetName(kSensor, "Sensor");
  t.SetNoneMeet();
  t.SetMeet(kMember, kNotMember, true);
  t.SetMeet(kMember, kGem, true);
  t.SetMeet(kSensor, kGem, true);
  t.SetMeet(kDefault, kDefault, true);
  t.SetMeet(kDefault, kDead, true);
  return t;
}

/// Appends "self<other" to a shared log for every trigger enter it receives.
class EnterRecorder : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  std::function<void(Collider&)> then;
  int count = 0;
  void OnTriggerEnter(Collider& other) override {
    ++count;
    if (log) log->push_back(GetNode().Name() + "<" + other.GetNode().Name());
    if (then) then(other);
  }
};

enum class Body { None, Kinematic, Dynamic };

class PhysicsFixture {
 public:
  PhysicsFixture() {
    engine.trace.Capture();
    engine.Get<PhysicsLayers>().SetTable(TestLayers());
  }

  PhysicsWorld& World() { return engine.Get<PhysicsWorld>(); }

  /// A node at `pos` (local to `parent` if given) with an EnterRecorder and a collider `C`, which
  /// `setup` shapes.
  template <class C>
  Node& Make(const std::string& name, const Vec3& pos, int layer, bool trigger, Body body = Body::None,
             const std::function<void(C&)>& setup = {}, Node* parent = nullptr) {
    Node& n = engine.scene.CreateNode(name, parent);
    n.SetLocalPosition(pos);
    n.SetLayer(layer);
    auto& rec = n.AddComponent<EnterRecorder>();
    rec.log = &log;
    if (body != Body::None) {
      auto& rb = n.AddComponent<Rigidbody>();
      rb.SetKinematic(body == Body::Kinematic);
    }
    C& c = n.AddComponent<C>();
    c.SetTrigger(trigger);
    if (setup) setup(c);
    return n;
  }
  Node& Sphere(const std::string& name, const Vec3& pos, int layer, bool trigger, Body body = Body::None,
               float radius = 0.5f) {
    return Make<SphereCollider>(name, pos, layer, trigger, body, [radius](SphereCollider& s) { s.SetRadius(radius); });
  }
  Node& Box(const std::string& name, const Vec3& pos, const Vec3& size, int layer, bool trigger,
            Body body = Body::None) {
    return Make<BoxCollider>(name, pos, layer, trigger, body, [size](BoxCollider& b) { b.SetSize(size); });
  }

  static EnterRecorder& Rec(Node& n) { return *n.GetComponent<EnterRecorder>(); }
  static Rigidbody& Rb(Node& n) { return *n.GetComponent<Rigidbody>(); }
  static Collider& Col(Node& n) { return *n.GetComponent<Collider>(); }

  void Frames(int n) { engine.RunFrames(n); }
  std::size_t Traced() const { return engine.trace.RecordsOfType("trigger_enter").size(); }

  Engine engine;
  std::vector<std::string> log;
};

}  // namespace sky::test

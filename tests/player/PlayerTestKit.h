#pragma once
// What the player tests share: an engine on the game's real layer matrix with a fresh user dir,
// humans spawned from a small fixture template, and readers for the recorded animation requests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "game/Boot.h"
#include "platform/anim/Animator.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/data/Spawn.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "player/CollisionChecker.h"
#include "player/Enemy.h"
#include "player/Gem.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "support/TempDir.h"

namespace sky::test {

/// One recorded animation request.
struct AnimRequest {
  std::string node;
  std::string state;
  float fade = 0;
  bool operator==(const AnimRequest&) const = default;
};

inline std::string StepNames(const std::vector<AnimRequest>& requests) {
  std::string out;
  for (const auto& r : requests) out += (out.empty() ? "" : " ") + r.state;
  return out;
}

inline bool Near(const Vec3& a, const Vec3& b, float eps = 1e-4f) { return glm::length(a - b) < eps; }

class PlayerTest : public testing::Test {
 protected:
  PlayerTest() {
    EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_FIXTURES_DIR "/player", .userDir = dir.Path()}));
    DataError error;
    auto table = LoadLayerTable(SKY_SOURCE_DATA_DIR "/physics.json", error);
    EXPECT_TRUE(table) << error.Format();
    if (table) engine.Get<PhysicsLayers>().SetTable(*table);
    engine.trace.Capture();
  }

  /// A fresh human from the fixture template, named `name`, under `parent`.
  Human& SpawnHuman(const std::string& name, Node* parent = nullptr) {
    Node* node = Spawn(engine, TemplateRef{"humans/test_human"}, parent);
    EXPECT_NE(node, nullptr);
    node->SetName(name);
    Human* human = node->GetComponent<Human>();
    EXPECT_NE(human, nullptr);
    return *human;
  }

  std::vector<Ref<Human>> SpawnHumans(int count, const std::string& prefix = "H") {
    std::vector<Ref<Human>> out;
    for (int i = 0; i < count; ++i) out.emplace_back(&SpawnHuman(prefix + std::to_string(i)));
    return out;
  }

  /// A static box on `layer` at `pos`, far from everything until moved.
  BoxCollider& MakeBox(const std::string& name, int layer, const Vec3& pos, const Vec3& size = Vec3(0.5f)) {
    Node& node = engine.scene.CreateNode(name);
    node.SetLayer(layer);
    node.SetPosition(pos);
    auto& box = node.AddComponent<BoxCollider>();
    box.SetSize(size);
    return box;
  }

  /// An enemy at `pos`: a solid body on "Enemy" that physics holds until it pounces, and a
  /// detection volume of `sight` metres on a child.
  Enemy& MakeEnemy(const std::string& name, const Vec3& pos, float sight = 1.0f) {
    Node& node = engine.scene.CreateNode(name);
    node.SetLayer(LayerNo::ENEMY);
    node.SetPosition(pos);
    node.AddComponent<Animator>().SetController("Enemy");
    auto& body = node.AddComponent<BoxCollider>();
    body.SetSize({0.6f, 1.6f, 0.6f});
    body.SetCenter({0, 0.8f, 0});
    node.AddComponent<Rigidbody>().SetKinematic(true);
    Node& eye = engine.scene.CreateNode("Sight", &node);
    eye.SetLayer(LayerNo::ENEMY);
    auto& volume = eye.AddComponent<SphereCollider>();
    volume.SetTrigger(true);
    volume.SetRadius(sight);
    volume.SetCenter({0, 0.8f, 0});
    auto& enemy = node.AddComponent<Enemy>();
    enemy._collisionChecker = &eye.AddComponent<CollisionChecker>();
    return enemy;
  }

  /// A gem at `pos` whose trigger box has `size`.
  Gem& MakeGem(const std::string& name, const Vec3& pos, const Vec3& size = Vec3(0.5f)) {
    BoxCollider& box = MakeBox(name, LayerNo::GEM, pos, size);
    box.SetTrigger(true);
    return box.GetNode().AddComponent<Gem>();
  }

  /// Animation requests recorded so far (optionally only those of nodes whose path ends in
  /// `node`), oldest first.
  std::vector<AnimRequest> Requests(std::string_view node = {}) const {
    std::vector<AnimRequest> out;
    const auto& records = engine.trace.Records();
    for (std::size_t i = _mark; i < records.size(); ++i) {
      const TraceRecord& record = records[i];
      if (record.type != "anim") continue;
      AnimRequest r{record.Str("node"), record.Str("state"), static_cast<float>(record.Num("fade"))};
      if (!node.empty() &&
          !(r.node.size() >= node.size() && r.node.compare(r.node.size() - node.size(), node.size(), node) == 0))
        continue;
      out.push_back(r);
    }
    return out;
  }
  std::string States(std::string_view node = {}) const { return StepNames(Requests(node)); }
  /// Trace records since the last ClearTrace.
  std::vector<TraceRecord> TraceSince() const {
    const auto& records = engine.trace.Records();
    return {records.begin() + static_cast<std::ptrdiff_t>(_mark), records.end()};
  }
  /// Forgets the requests recorded so far.
  void ClearTrace() { _mark = engine.trace.Records().size(); }

  void Step(int frames = 1) { engine.RunFrames(frames); }

  TempDir dir;
  Engine engine;

 private:
  std::size_t _mark = 0;
};

}  // namespace sky::test

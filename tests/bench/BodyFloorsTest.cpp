// The level sim's floors play back what the game's physics world stepped: a sphere crossing a
// trigger box is one enter in the stock Bullet world and an overlap in each frame their bounds
// meet; a layer that meets nothing, and a box destroyed on the way, add nothing.
#include <gtest/gtest.h>

#include "BodyFloors.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky::test {
namespace {

constexpr int kMember = 6, kGem = 12, kAlone = 9;

class Enters : public Component {
 public:
  int count = 0;
  void OnTriggerEnter(Collider&) override { ++count; }
};

TEST(BodyFloors, PlayBackTheEntersAndOverlapsOfTheRecordedRun) {
  Engine engine;
  LayerTable layers;
  layers.SetNoneMeet();
  layers.SetMeet(kMember, kGem, true);
  engine.Get<PhysicsLayers>().SetTable(layers);
  engine.Get<PhysicsWorld>();

  const auto box = [&](const char* name, int layer) -> Node& {
    Node& n = engine.scene.CreateNode(name);
    n.SetPosition({0, 0, 5});
    n.InitLayer(layer);
    auto& c = n.AddComponent<BoxCollider>();
    c.SetSize(Vec3(1));
    c.SetTrigger(true);
    return n;
  };
  Node& gem = box("Gem", kGem);
  box("Alone", kAlone);
  Node& member = engine.scene.CreateNode("Member");
  member.InitLayer(kMember);
  member.AddComponent<SphereCollider>().SetRadius(0.3f);
  Enters& seen = member.AddComponent<Enters>();

  // Across the boxes along z in steps of 0.25 (bounds meet for z in [4.2, 5.8]: 7 frames), then
  // back with the gem box gone.
  bench::BodyRecorder recorder;
  for (int k = 0; k < 80; ++k) {
    if (k == 40) engine.scene.Destroy(gem);
    const float z = k < 40 ? -2 + 0.25f * k : 7.75f - 0.25f * (k - 40);
    member.SetPosition({0, 0, z});
    recorder.Capture(engine);
    engine.Frame(1.0f / 60.0f);
  }
  const bench::BodyRecording rec = recorder.Take();
  ASSERT_EQ(rec.Frames(), 80u);
  // Two boxes, and the sphere twice: static until it first moved, kinematic from then on.
  EXPECT_EQ(rec.bodies.size(), 4u);
  EXPECT_EQ(seen.count, 1);

  bench::StockBulletWorld world(rec);
  bench::BruteOverlap brute(rec);
  for (std::size_t f = 0; f < rec.Frames(); ++f) {
    world.Frame(f);
    brute.Frame(f);
  }
  EXPECT_EQ(world.Enters(), 1);
  EXPECT_EQ(brute.Overlaps(), 7);
}

}  // namespace
}  // namespace sky::test

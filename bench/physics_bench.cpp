// Cost of one physics step on a busy track: 300 trigger volumes carried along among 200 static
// volumes (obstructions, waiting spots, gems and roofs) while 50 dead bodies fall onto the roofs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/Boot.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// Length of the track in z. Roofs are spaced by it, random z values are drawn from 0 up to it, and
// members wrap at it.
constexpr float kTrackLength = 120.0f;

class EnterCounter : public Component {
 public:
  // Shared by all instances, so it outlives a Track and has to be zeroed before each measurement.
  static inline std::int64_t enters = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
};

// The constructor fills the scene and runs one frame. After that, each Frame() moves the members,
// puts back fallen bodies and steps the engine once.
struct Track {
  Engine engine;
  std::vector<Node*> movers;
  std::vector<Node*> fallers;
  std::uint32_t seed = 12345;

  // The fixed starting seed gives every Track the same sequence. Unsigned overflow just wraps, and
  // the shift leaves 24 bits, which a float holds exactly.
  float Random(float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  }

  Track() {
    BootEngine(engine, {});
    const LayerTable& layers = engine.Get<PhysicsLayers>().Table();
    const int obstruction = layers.FromName("Obstruction"), notMember = layers.FromName("NotMember");
    const int gem = layers.FromName("Gem"), member = layers.FromName("Member"), dead = layers.FromName("Dead");

    // 200 static volumes: 40 roofs, 160 hazards and pickups spread along the track.
    for (int i = 0; i < 40; ++i) {
      Node& roof = engine.scene.CreateNode("roof");
      // Roofs alternate sides every 120 / 40 = 3 units, so roof 0 is at x = 3, z = 0 and roof 1 at
      // x = -3, z = 3.
      roof.SetPosition(Vec3(i % 2 ? -3.0f : 3.0f, -4, i * kTrackLength / 40));
      roof.AddComponent<BoxCollider>().SetSize(Vec3(5, 1, 2.5f));
    }
    // Gem is listed twice, so i % 4 yields 40 obstructions, 40 NotMember volumes and 80 gems.
    const int kinds[] = {obstruction, notMember, gem, gem};
    for (int i = 0; i < 160; ++i) {
      Node& n = engine.scene.CreateNode("thing");
      n.SetPosition(Vec3(Random(-5, 5), Random(-1, 1), Random(0, kTrackLength)));
      n.SetLayer(kinds[i % 4]);
      auto& box = n.AddComponent<BoxCollider>();
      box.SetSize(Vec3(1));
      box.SetTrigger(true);
      n.AddComponent<EnterCounter>();
    }
    // 300 members: trigger volumes with kinematic bodies, moved by game code every frame.
    for (int i = 0; i < 300; ++i) {
      Node& n = engine.scene.CreateNode("member");
      n.SetPosition(Vec3(Random(-5, 5), Random(-1, 1), Random(0, kTrackLength)));
      n.SetLayer(member);
      n.AddComponent<Rigidbody>().SetKinematic(true);
      auto& s = n.AddComponent<SphereCollider>();
      s.SetRadius(0.3f);
      s.SetTrigger(true);
      n.AddComponent<EnterCounter>();
      movers.push_back(&n);
    }
    // 50 dead bodies falling onto the roofs (or past them), put back up when they settle or drop out.
    for (int i = 0; i < 50; ++i) {
      Node& n = engine.scene.CreateNode("dead");
      n.SetLayer(dead);
      n.AddComponent<Rigidbody>();
      n.AddComponent<SphereCollider>().SetRadius(0.3f);
      fallers.push_back(&n);
      Respawn(n);
    }
    // Runs the first frame here, outside the timed loop.
    engine.Frame(PhysicsWorld::kStep);
  }

  void Respawn(Node& n) { n.SetPosition(Vec3(Random(-5, 5), Random(2, 8), Random(0, kTrackLength))); }

  void Frame() {
    const float t = static_cast<float>(engine.time.GameTime());
    for (std::size_t i = 0; i < movers.size(); ++i) {
      Vec3 p = movers[i]->Position();
      p.z += 0.15f;
      // One subtraction is enough because a frame adds only 0.15: 119.9 becomes 120.05, then 0.05.
      if (p.z > kTrackLength) p.z -= kTrackLength;
      // The index offsets the phase, so members weave separately within 4.5 of the centre. This
      // replaces their random starting x.
      p.x = 4.5f * std::sin(t + static_cast<float>(i));
      movers[i]->SetPosition(p);
    }
    for (Node* n : fallers) {
      const Rigidbody& rb = *n->GetComponent<Rigidbody>();
      // Below -10 a body has missed the roofs; below 0 and nearly still, it has settled. The
      // height test keeps a slow body just respawned at y 2 to 8 from being moved again.
      if (n->Position().y < -10 || (n->Position().y < 0 && glm::length(rb.Velocity()) < 0.05f)) Respawn(*n);
    }
    engine.Frame(PhysicsWorld::kStep);
  }
};

void BM_PhysicsStepBusyTrack(benchmark::State& state) {
  Track track;
  const std::int64_t steps0 = track.engine.Get<PhysicsWorld>().StepCount();
  // Drops enters from the setup frame and from earlier runs, to match steps0.
  EnterCounter::enters = 0;
  // The timing covers the whole engine frame and the loops that move nodes, not just the physics
  // step.
  for (auto _ : state) track.Frame();
  const auto steps = track.engine.Get<PhysicsWorld>().StepCount() - steps0;
  state.counters["bodies"] = track.engine.Get<PhysicsWorld>().BodyCount();
  state.counters["enters/step"] = steps ? static_cast<double>(EnterCounter::enters) / static_cast<double>(steps) : 0;
}
// Each repetition calls the function again and so builds a new Track; only the aggregates over the
// nine are reported.
BENCHMARK(BM_PhysicsStepBusyTrack)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace sky

BENCHMARK_MAIN();

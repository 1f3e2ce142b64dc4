#pragma once
// Shared fixture pieces for the mover and steering tests: segments and poles built in code, the
// group and its humans spawned from tests/fixtures/movers, and readers of the trace.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/Boot.h"
#include "platform/data/Spawn.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Engine.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"

namespace sky::test {

inline constexpr float kDt = 1.0f / 60.0f;

struct Leg {
  Vec3 start;
  Vec3 end;
};

class MoversTest : public testing::Test {
 protected:
  MoversTest() {
    EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_FIXTURES_DIR "/movers"}));
    engine.trace.Capture();
  }

  /// A block node holding one segment node (component S, markers "Start" and "End") per leg.
  template <class S>
  std::vector<Ref<S>> Segments(const std::vector<Leg>& legs, const std::string& name = "Block") {
    Node& block = engine.scene.CreateNode(name);
    std::vector<Ref<S>> out;
    for (std::size_t i = 0; i < legs.size(); ++i) {
      Node& seg = engine.scene.CreateNode("Seg" + std::to_string(i), &block);
      Node& start = engine.scene.CreateNode("Start", &seg);
      Node& end = engine.scene.CreateNode("End", &seg);
      start.SetPosition(legs[i].start);
      end.SetPosition(legs[i].end);
      S& s = seg.AddComponent<S>();
      s._startTr = Ref<Node>(start);
      s._endTr = Ref<Node>(end);
      out.emplace_back(s);
    }
    return out;
  }

  /// A pole whose Body stands at `body`, with one looping slide effect.
  Poll& MakePole(const Vec3& body) {
    Node& root = engine.scene.CreateNode("Poll");
    Node& b = engine.scene.CreateNode("Body", &root);
    b.SetPosition(body);
    Node& spark = engine.scene.CreateNode("Spark", &b);
    ParticleSystem& effect = spark.AddComponent<ParticleSystem>();
    effect._loop = true;
    effect._rateOverTime = 10;
    Poll& poll = root.AddComponent<Poll>();
    poll.Body = Ref<Node>(b);
    poll._particles.emplace_back(effect);
    return poll;
  }
  static bool Sliding(const Poll& poll) { return poll._particles.at(0)->IsPlaying(); }

  /// The fixture group with `count` fresh humans, in `mode`, its node at `at`.
  PlayerGroup& MakeGroup(int count, PlayerMode mode, const Vec3& at) {
    PlayerGroup* group = SpawnAs<PlayerGroup>(engine, {"movers/group"});
    EXPECT_NE(group, nullptr);
    group->GetNode().SetPosition(at);
    std::vector<Ref<Human>> humans;
    for (int i = 0; i < count; ++i) {
      Human* h = SpawnAs<Human>(engine, {"movers/human"});
      EXPECT_NE(h, nullptr);
      h->GetNode().SetName("Human" + std::to_string(i));
      humans.emplace_back(h);
    }
    group->SetMode(mode);
    group->Init(std::move(humans));
    return *group;
  }

  /// Animation requests for `state` made on the node at `path`, in `frame` if it is not -1.
  int Requests(const std::string& path, const std::string& state, std::int64_t frame = -1) const {
    int n = 0;
    for (const TraceRecord& r : engine.trace.RecordsOfType("anim"))
      n += r.Has({{"node", path}, {"state", state}}) && (frame < 0 || r.frame == frame);
    return n;
  }
  std::int64_t Frame() const { return engine.time.FrameCount(); }

  Engine engine;
};

inline void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace sky::test

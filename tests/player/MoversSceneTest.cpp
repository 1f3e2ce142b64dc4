// The movers in the MoversTest scene (one rails block, one buildings block, the real level driver
// and templates), driven by the scripted drag the sim replays.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/Boot.h"
#include "level/RailsObject.h"
#include "platform/data/Spawn.h"
#include "platform/host/SimDriver.h"
#include "player/GroundRunner.h"
#include "player/PlayerGroup.h"
#include "player/Poll.h"
#include "player/PollMover.h"

namespace sky {
namespace {

// Whether any record has every one of `fields`.
bool Has(const std::vector<TraceRecord>& records, std::initializer_list<TraceField> fields) {
  return std::any_of(records.begin(), records.end(), [&](const TraceRecord& r) { return r.Has(fields); });
}

// Whether any record of a pole under `node` has `event`.
bool PoleHas(const std::vector<TraceRecord>& poles, const char* event, std::string_view node) {
  return std::any_of(poles.begin(), poles.end(), [&](const TraceRecord& r) {
    // The event must match exactly, but the node is a substring search in the recorded path, so
    // "RailsStraight/Poll" matches whatever stands above or below it.
    return r.Str("event") == event && r.Str("node").find(node) != std::string::npos;
  });
}

// Evidence is gathered in two ways: passing states are sampled before each frame into the extremes
// and flags, while events are read from the trace once the run is over. The trace checks ask only
// that a record exists, not in which order records came.
TEST(MoversSceneTest, TheScriptedDragSteersTheGroupWhichSlidesJumpsAndRuns) {
  Engine engine;  // no user dir: preferences in memory
  // Capturing starts before boot and scene load, so events from the very beginning can be read
  // back afterwards.
  engine.trace.Capture();
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR}));
  ASSERT_TRUE(engine.scene.LoadNow("MoversTest"));
  std::string error;
  auto script = InputScript::Load(SKY_FIXTURES_DIR "/movers/drag.txt", error);
  ASSERT_TRUE(script) << error;

  PlayerGroup* group = engine.scene.FindObjectOfType<PlayerGroup>();
  PollMover* mover = engine.scene.FindObjectOfType<PollMover>();
  GroundRunner* runner = engine.scene.FindObjectOfType<GroundRunner>();
  // The per-frame callback dereferences all three pointers, so a missing one has to end the test
  // here.
  ASSERT_TRUE(group && mover && runner);
  float maxX = 0, minX = 0;
  bool slid = false, ranOnRoof = false;
  SimOptions options;
  options.seconds = 7;
  // Moves the script out of its holder, which is why the load is asserted first and `script` isn't
  // read again.
  options.script = std::move(*script);
  options.beforeFrame = [&](Engine&) {
    const float x = group->GetNode().Position().x;
    maxX = std::max(maxX, x);
    minX = std::min(minX, x);
    // While sliding, the group hangs below a pole, so the pole is looked up from the group's
    // parent; a group without a parent is skipped. One frame with every effect playing is enough,
    // as the flag is never cleared.
    if (mover->IsRunning())
      if (Poll* poll = group->GetNode().Parent() ? group->GetNode().Parent()->GetComponentInParent<Poll>() : nullptr)
        slid = slid || std::all_of(poll->_particles.begin(), poll->_particles.end(),
                                   [](const Ref<ParticleSystem>& p) { return p && p->IsPlaying(); });
    // Type Run counts only while the runner is active, so a state left from a finished run can't
    // set the flag.
    ranOnRoof = ranOnRoof || (runner->IsRunning() && runner->State().type_ == MoveType::Run);
  };
  SimDriver(engine).Run(options);

  const auto poles = engine.trace.RecordsOfType("pole");
  const auto runs = engine.trace.RecordsOfType("runner");
  const auto anims = engine.trace.RecordsOfType("anim");
  // Both extremes start at 0, so these bounds hold only if the group really moved to each side.
  EXPECT_GT(maxX, 0.7f) << "steered right";
  EXPECT_LT(minX, -0.8f) << "then left";
  EXPECT_TRUE(Has(anims, {{"state", "MOVE_RIGHT"}}));
  EXPECT_TRUE(Has(anims, {{"state", "MOVE_LEFT"}}));
  EXPECT_TRUE(slid) << "the slide effects ran on the rails block";
  EXPECT_TRUE(PoleHas(poles, "start", "RailsStraight/Poll"));
  EXPECT_TRUE(PoleHas(poles, "end", "RailsStraight/Poll"));
  EXPECT_TRUE(Has(runs, {{"event", "jump"}}));
  EXPECT_TRUE(Has(anims, {{"state", "FALL"}}));
  EXPECT_TRUE(Has(anims, {{"state", "RUN"}}));
  EXPECT_TRUE(Has(runs, {{"event", "end"}}));
  EXPECT_TRUE(ranOnRoof);
  EXPECT_TRUE(PoleHas(poles, "start", "Goal/Poll")) << "the driver went on to the end-reward run";
}

// The pole template: its Body carries the two slide effects, which run while it slides.
TEST(PoleTemplateTest, ThePoleSlidesWithItsEffectsOnAndStopsThemAtTheEnd) {
  Engine engine;
  // Spawning a template needs just the data directory, so this test does without boot or a scene.
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  Poll* poll = SpawnAs<Poll>(engine, {"parts/pole"});
  ASSERT_NE(poll, nullptr);
  ASSERT_NE(poll->GetBody(), nullptr);
  ASSERT_EQ(poll->_particles.size(), 2u);
  Node& rail = engine.scene.CreateNode("Rail");
  // The rail's own node is the start and this child the end, making a single segment 3 units long
  // in z.
  Node& end = engine.scene.CreateNode("End", &rail);
  end.SetPosition({0, 0, 3});
  RailsObject& segment = rail.AddComponent<RailsObject>();
  segment._startTr = Ref<Node>(rail);
  segment._endTr = Ref<Node>(end);
  PollMover& mover = engine.scene.CreateNode("Mover").AddComponent<PollMover>();
  engine.Frame(1 / 60.f);
  // A counter instead of a flag, so a callback that ran twice would fail the check below.
  int ends = 0;
  mover.StartRunning(*poll, {Ref<RailsObject>(segment)}, [&] { ++ends; });
  engine.RunFrames(3);
  for (const Ref<ParticleSystem>& p : poll->_particles) {
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_TRUE(p->GetNode().IsDescendantOf(*poll->GetBody())) << "the sparks travel with the body";
  }
  // With the three frames above, the pole has 33 frames to cover the segment and report its end.
  engine.RunFrames(30);
  EXPECT_EQ(ends, 1);
  // Checks emission, not playback: no new sparks may appear, while those already released may
  // still be fading.
  for (const Ref<ParticleSystem>& p : poll->_particles) EXPECT_FALSE(p->IsEmitting());
}

}  // namespace
}  // namespace sky

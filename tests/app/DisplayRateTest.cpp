// The game at any display rate: the shipped game scene driven by the headless driver through
// the play loop's fixed-step clock gives the same trace, event for event, whether the display
// runs at 20, 30, 60 or 144 Hz, evenly or not, as with one step per loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/host/InputScript.h"
#include "platform/host/SimDriver.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "support/GameScene.h"

namespace sky {
namespace {

// A sideways sway: touch to start, then a drag every 0.1 s of game time for ten seconds.
std::string SwayScript() {
  std::string s = "20 down 540 700\n";
  for (int f = 26, i = 0; f < 26 + 600; f += 6, ++i) {
    const float x = 540 + 420 * std::sin(static_cast<float>(i) * 0.35f);
    s += std::to_string(f) + " drag " + std::to_string(x) + " 700\n";
  }
  return s + "626 up 540 700\n";
}

struct SimRun {
  std::vector<TraceRecord> trace;
  std::int64_t displayFrames = 0;
  double dropped = 0;
};

SimRun Play(double hz, double jitter, std::vector<double> frames = {}) {
  Engine engine;
  engine.trace.Capture();
  EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .seed = 4}));
  engine.Get<PrefsService>().Store().SetInt("GDPR_OK", 1);
  EXPECT_TRUE(test::LoadConsentedGameScene(engine));
  std::string error;
  SimOptions o;
  o.script = InputScript::Parse(SwayScript(), "sway", error);
  EXPECT_TRUE(o.script) << error;
  o.frames = 700;
  o.displayHz = hz;
  o.displayJitter = jitter;
  o.jitterSeed = 7;
  o.displayFrames = std::move(frames);
  SimDriver driver(engine);
  EXPECT_EQ(driver.Run(o), 700);
  return {engine.trace.Records(), driver.DisplayFrames(), driver.DroppedTime()};
}

TEST(DisplayRate, ScriptedSwayGivesTheSameTraceAtEveryRate) {
  const SimRun base = Play(0, 0);
  // The sway must meet the level: recruits and obstructions, not just a straight run.
  int contacts = 0;
  for (const TraceRecord& r : base.trace) contacts += r.type == "trigger_enter";
  ASSERT_GE(contacts, 3);
  struct Case {
    double hz, jitter;
  };
  for (const Case c : {Case{20, 0}, Case{30, 0}, Case{60, 0}, Case{144, 0}, Case{30, 0.5}, Case{144, 0.9}}) {
    SCOPED_TRACE(testing::Message() << c.hz << " Hz, jitter " << c.jitter);
    const SimRun run = Play(c.hz, c.jitter);
    EXPECT_EQ(run.trace, base.trace);
    EXPECT_NEAR(static_cast<double>(run.displayFrames), 700 * c.hz / 60, 0.05 * 700 * c.hz / 60 + 2);
    EXPECT_EQ(run.dropped, 0.0);
  }
}

TEST(DisplayRate, StallDropsTimeAndThePlayGoesOnTheSame) {
  const SimRun base = Play(60, 0);
  // A three-second stall after half a second: a few steps, the rest of the time dropped.
  std::vector<double> frames(30, 1.0 / 60);
  frames.push_back(3.0);
  const SimRun stalled = Play(60, 0, frames);
  EXPECT_EQ(stalled.trace, base.trace);
  EXPECT_NEAR(stalled.dropped, 3.0 - 5.0 / 60, 1.01 / 60);
  EXPECT_NEAR(static_cast<double>(stalled.displayFrames), static_cast<double>(base.displayFrames - 4), 1.0);
}

}  // namespace
}  // namespace sky

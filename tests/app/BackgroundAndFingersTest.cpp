// The shipped game driven by input scripts as a phone player would hold it: time in the
// background does not count, one finger steers at a time, and a drag steers wherever it starts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/host/InputScript.h"
#include "platform/host/SimDriver.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/ui/UiSystem.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Level 1 from the title (touched at frame 60), a returning player past the consent screen; what
// the trace kept once the run is over. One at a time: the game's singletons are per process.
struct Level {
  explicit Level(const std::string& script, std::int64_t frames = 200, const std::function<void(Engine&)>& after = {}) {
    test::TempDir dir;
    Engine engine;
    DeploymentConfig config;
    std::vector<DataError> errors;
    EXPECT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
    engine.SetConfig(config);
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = dir.Path();
    engine.trace.Capture();
    engine.Get<PrefsService>().Store().SetInt("GDPR_OK", 1);
    InstallSceneLoader(engine);
    EXPECT_TRUE(engine.scene.LoadNow("GameScene"));
    std::string error;
    SimOptions o;
    o.script = InputScript::Parse("60 down 540 900 7\n61 up 540 900 7\n" + script, "script", error);
    EXPECT_TRUE(o.script) << error;
    o.frames = frames;
    o.stop = [&] { return !Records(engine.trace, "panel").empty(); };
    SimDriver(engine).Run(o);
    if (after) after(engine);
    trace = engine.trace.Records();
  }
  static std::vector<TraceRecord> Records(const Trace& trace, std::string_view type) {
    std::vector<TraceRecord> out;
    for (const TraceRecord& r : trace.Records())
      if (r.type == type && (type != "panel" || r.Flag("shown"))) out.push_back(r);
    return out;
  }
  std::vector<TraceRecord> Of(std::string_view type) const {
    std::vector<TraceRecord> out;
    for (const TraceRecord& r : trace)
      if (r.type == type && (type != "panel" || r.Flag("shown"))) out.push_back(r);
    return out;
  }
  /// The frame at which a result panel came up, or 0.
  std::int64_t EndFrame() const {
    const auto shown = Of("panel");
    return shown.empty() ? 0 : shown.front().frame;
  }
  /// The group's x after each steering move.
  std::vector<double> Steers() const {
    std::vector<double> xs;
    for (const TraceRecord& r : Of("steer")) xs.push_back(r.Num("x"));
    return xs;
  }

  std::vector<TraceRecord> trace;
};

// `count` drags of `pointer` from x0 by dx each, one every other frame from `frame`.
std::string Drags(int pointer, std::int64_t frame, float x0, float dx, int count, float y = 900) {
  std::string s;
  for (int i = 1; i <= count; ++i)
    s += std::to_string(frame + 2 * i) + " drag " + std::to_string(x0 + dx * i) + " " + std::to_string(y) + " " +
         std::to_string(pointer) + "\n";
  return s;
}

TEST(Background, FramesInTheBackgroundPushTheLevelsEndBackByAsMany) {
  const Level plain("", 60 * 120);
  const std::int64_t end = plain.EndFrame();
  ASSERT_GT(end, 200) << "level 1 ends";
  const Level paused("150 background\n750 foreground\n", 60 * 120);
  EXPECT_EQ(paused.EndFrame(), end + 600);
  // The game stood still in between: no game time passed, and everything after is as before.
  const auto app = paused.Of("app");
  ASSERT_EQ(app.size(), 2u);
  EXPECT_NEAR(app[1].t - app[0].t, 1 / 60.0, 1e-6) << "the foreground frame is the first to run";
  EXPECT_EQ(app[1].frame - app[0].frame, 600);
  EXPECT_EQ(paused.Steers(), plain.Steers());
}

TEST(Background, ADragHeldWhenTheGameWentAwayCountsAsLifted) {
  // Steers right, goes to the background with the finger down, comes back and drags on.
  const std::string held = "100 down 540 900 1\n" + Drags(1, 100, 540, 10, 5) + "120 background\n130 foreground\n" +
                           Drags(1, 130, 590, 10, 5);
  const Level run(held);
  const std::vector<double> xs = run.Steers();
  ASSERT_EQ(xs.size(), 5u) << "the drags after the return do not steer";
  // Pressed again, the same finger steers from where it is pressed.
  const Level again(held + "150 up 640 900 1\n160 down 300 900 1\n" + Drags(1, 160, 300, 10, 5));
  ASSERT_EQ(again.Steers().size(), 10u);
  EXPECT_NEAR(again.Steers().back() - xs.back(), xs.back() - 0, 1e-3) << "as far as the first five moved";
}

TEST(Fingers, TheFirstPointerDownSteersAndTheOthersAreIgnored) {
  const std::string one = "100 down 540 900 1\n" + Drags(1, 100, 540, 15, 10) + "130 up 690 900 1\n";
  const std::vector<double> alone = Level(one).Steers();
  ASSERT_EQ(alone.size(), 10u);
  for (std::size_t i = 1; i < alone.size(); ++i) EXPECT_GT(alone[i], alone[i - 1]);
  struct Case {
    const char* name;
    std::string second;  // a second pointer's events, beside the first's
  };
  const Case cases[] = {
      {"a second finger dragging right too", "101 down 700 900 2\n" + Drags(2, 101, 700, 15, 10)},
      {"the mouse dragging left", "101 down 700 900 0\n" + Drags(0, 101, 700, -30, 10)},
      {"a second finger that lifts first", "101 down 700 900 2\n" + Drags(2, 101, 700, -30, 4) + "112 up 580 900 2\n"},
      // It lifts at 130 with the other still down; the other's later moves steer nothing.
      {"a second finger held past the first's lift",
       "101 down 700 900 2\n" + Drags(2, 101, 700, 5, 20) + "150 up 800 900 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Level(one + c.second).Steers(), alone);
  }
}

TEST(Fingers, ASecondFingersTapOnAButtonStillWorks) {
  Vec2 at{-1};
  Level("", 100, [&](Engine& engine) {
    const Node* open = engine.scene.Find("Canvas/Settings/OpenButton");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(engine.Get<UiSystem>().CoveringElement(*open, &at), nullptr);
  });
  ASSERT_GE(at.x, 0);
  const std::string tap = std::to_string(at.x) + " " + std::to_string(at.y) + " 2\n";
  const std::string steer = "100 down 540 900 1\n" + Drags(1, 100, 540, 15, 10);
  const std::vector<double> alone = Level(steer, 140).Steers();
  const Level run(steer + "105 down " + tap + "106 up " + tap, 140);
  const auto clicks = run.Of("click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].frame, 106);
  EXPECT_EQ(clicks[0].Str("path"), "Canvas/Settings/OpenButton");
  // The open panel holds the game; until then the first finger steered as it would alone.
  const std::vector<double> steers = run.Steers();
  ASSERT_EQ(steers.size(), 3u);
  EXPECT_EQ(steers, std::vector<double>(alone.begin(), alone.begin() + 3));
}

TEST(ThumbZone, ADragSteersFromAnywhereButOnlyATapReachesTheBanner) {
  float reserved = 0;
  Level("", 100, [&](Engine& engine) { reserved = engine.Get<UiSystem>().ReservedBottom(); });
  ASSERT_GT(reserved, 50) << "the banner strip is up";
  const float banner = reserved / 2;
  struct Case {
    const char* name;
    std::string script;
    std::size_t steers;
  };
  const Case cases[] = {
      {"from the banner strip", "100 down 540 " + std::to_string(banner) + " 1\n" + Drags(1, 100, 540, 15, 6, banner),
       5},  // the first move is within a tap's reach
      {"from below the screen", "100 down 540 -40 1\n" + Drags(1, 100, 540, 15, 6, -40), 6},
      {"sliding down into the banner",
       "100 down 540 900 1\n" + Drags(1, 100, 540, 15, 3) + Drags(1, 106, 585, 15, 3, banner) +
           Drags(1, 112, 630, 15, 3, -200),
       9},
      {"a tap on the banner",
       "100 down 540 " + std::to_string(banner) + " 1\n102 up 542 " + std::to_string(banner) + " 1\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Level(c.script, 130).Steers().size(), c.steers);
  }
}

}  // namespace
}  // namespace sky

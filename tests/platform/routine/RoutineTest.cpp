/*
 * Drives a real engine frame by frame to pin down when coroutine routines, delayed calls and
 * posted callbacks run. The fixture's waiter records each resume, step and call in plain fields,
 * which the tests read between batches of frames. The last test uses its own engine instead: stage
 * hooks and a probe component append to one shared list, whose sequence is then compared with the
 * expected frame order.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/routine/Routine.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

class Waiter : public Component {
 public:
  std::vector<double> resumedAt;  // game time of each resume
  int steps = 0;
  int fired = 0;

  // Stores the game time at resume, so a test can check both that the wait ended and when.
  Routine WaitSeconds(float s) {
    co_await WaitForSeconds{s};
    resumedAt.push_back(GetEngine().time.GameTime());
  }
  Routine CountFrames() {
    for (;;) {
      ++steps;
      co_await NextFrame();
    }
  }
  void Fire() { ++fired; }
  static void Describe(TypeBuilder<Waiter>& t) { t.Operation("Fire", &Waiter::Fire); }
};

class RoutineTest : public testing::Test {
 protected:
  // Runs after the members below are initialised, so the waiter already exists when its type is
  // registered.
  void SetUp() override { RegisterComponent<Waiter>("Waiter"); }
  Engine engine;
  // Built from the engine, so it must stay declared after it.
  Waiter& waiter = engine.scene.CreateNode("w").AddComponent<Waiter>();
};

TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWaitThenOncePerFrame) {
  waiter.StartRoutine(waiter.CountFrames());
  EXPECT_EQ(waiter.steps, 1) << "the start call runs the first step";
  engine.RunFrames(3);
  // One step from the start call plus one for each of three frames.
  EXPECT_EQ(waiter.steps, 4);
}

TEST_F(RoutineTest, SecondsWaitResumesOnTheFirstFrameThatPassedTheDeadline) {
  waiter.StartRoutine(waiter.WaitSeconds(1.5f));
  // At 60 frames a second 1.5 s is 90 frames, so frame 89 is the last that must not resume it.
  engine.RunFrames(89);
  EXPECT_TRUE(waiter.resumedAt.empty());
  engine.RunFrames(1);
  ASSERT_EQ(waiter.resumedAt.size(), 1u);
  EXPECT_NEAR(waiter.resumedAt[0], 1.5, 1e-4);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesWaitsAndGameTime) {
  waiter.StartRoutine(waiter.WaitSeconds(0.5f));
  engine.time.SetTimeScale(0);
  engine.RunFrames(600);
  EXPECT_TRUE(waiter.resumedAt.empty());
  EXPECT_EQ(engine.time.GameTime(), 0.0);
  engine.time.SetTimeScale(1);
  // The frozen frames used up none of the wait: the full 0.5 s, 30 frames, is still needed.
  engine.RunFrames(30);
  EXPECT_EQ(waiter.resumedAt.size(), 1u);
}

TEST_F(RoutineTest, StoppedOrOwnerlessRoutinesNeverResume) {
  const RoutineHandle h = waiter.StartRoutine(waiter.CountFrames());
  waiter.StopRoutine(h);
  waiter.StopRoutine(h);  // harmless twice
  engine.RunFrames(3);
  // The one step is the one the start call ran before the stop.
  EXPECT_EQ(waiter.steps, 1);

  Waiter& other = engine.scene.CreateNode("o").AddComponent<Waiter>();
  other.StartRoutine(other.CountFrames());
  Ref<Waiter> ref(other);
  engine.scene.Destroy(other.GetNode());
  engine.RunFrames(3);
  EXPECT_FALSE(ref);
  // Zero covers both the stopped routine and the one whose node was destroyed.
  EXPECT_EQ(engine.routines.RoutineCount(), 0u);
}

TEST_F(RoutineTest, DelayedCallByNameFiresOnceAfterItsDelay) {
  waiter.Invoke("Fire", 0.25f);
  // 0.25 s is 15 frames: nothing after 14, the call on the next.
  engine.RunFrames(14);
  EXPECT_EQ(waiter.fired, 0);
  engine.RunFrames(1);
  EXPECT_EQ(waiter.fired, 1);
  engine.RunFrames(30);
  EXPECT_EQ(waiter.fired, 1);
}

TEST_F(RoutineTest, DelayedCallByUnknownNameLogsAnErrorAndDoesNothing) {
  LogCapture log;
  waiter.Invoke("NoSuchOperation", 0.1f);
  engine.RunFrames(10);
  EXPECT_EQ(log.Count(LogLevel::Error, "NoSuchOperation"), 1);
  EXPECT_EQ(waiter.fired, 0);
}

TEST_F(RoutineTest, CallbackPostedFromAnotherThreadRunsOnTheMainThreadNextFrame) {
  std::thread::id ranOn;
  std::thread worker([&] { engine.dispatch.Post([&] { ranOn = std::this_thread::get_id(); }); });
  worker.join();
  // A default id stands for no thread, so posting alone did not run the callback. The join above
  // makes this read free of a race.
  EXPECT_EQ(ranOn, std::thread::id());
  engine.Frame(1 / 60.f);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The frame order, recorded across two frames.
std::vector<std::string>* g_order = nullptr;

class OrderProbe : public Component {
 public:
  void Start() override { g_order->push_back("start"); }
  void Update() override {
    g_order->push_back("update");
    // Starts the loop in the first update only; otherwise each frame would add another routine.
    if (!started) {
      started = true;
      StartRoutine(Loop());
    }
  }
  void LateUpdate() override { g_order->push_back("late"); }
  Routine Loop() {
    for (;;) {
      // Waiting before recording keeps the start call silent, so the first "routine" entry falls
      // in the second frame.
      co_await NextFrame();
      g_order->push_back("routine");
    }
  }
  bool started = false;
};

TEST(FrameOrder, StepsRunInTheDocumentedOrder) {
  // Declared before the engine so that it outlives the hooks that hold a reference to it.
  std::vector<std::string> order;
  g_order = &order;
  Engine engine;
  for (auto [stage, name] : {std::pair{FrameStage::Events, "events"},
                             {FrameStage::UiRouting, "ui"},
                             {FrameStage::Physics, "physics"},
                             {FrameStage::Tweens, "tweens"},
                             {FrameStage::Animation, "anim"},
                             {FrameStage::Late, "late-hook"},
                             {FrameStage::Render, "render"},
                             {FrameStage::EndOfFrame, "end"}})
    engine.AddHook(stage, [&order, n = std::string(name)] { order.push_back(n); });
  engine.dispatch.Post([&] { order.push_back("dispatch"); });
  engine.scene.CreateNode("probe").AddComponent<OrderProbe>();
  engine.RunFrames(2);
  // The first frame alone has "dispatch" and "start"; the second alone has "routine", straight
  // after "update" and before "tweens".
  const std::vector<std::string> expected{"events", "dispatch", "start",     "ui",        "physics", "update",
                                          "tweens", "anim",     "late",      "late-hook", "render",  "end",
                                          "events", "ui",       "physics",   "update",    "routine", "tweens",
                                          "anim",   "late",     "late-hook", "render",    "end"};
  EXPECT_EQ(order, expected);
  g_order = nullptr;
}

}  // namespace
}  // namespace sky

/*
 * Runs jobs on worker threads through PendingCall and checks at which frame, how often and with
 * what status their results reach the engine's thread. A test starts a call on engine.calls, steps
 * the engine with RunFrames, then reads what the callback recorded. In Sim mode the result belongs
 * to a fixed due frame, so those tests count frames; in Play mode the worker or the wall clock
 * decides, so those tests open gates and sleep. The last ones cover cancelling, restarting from a
 * callback and shutting down, where no callback may run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/PendingCall.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

using namespace std::chrono_literals;

// What the callbacks saw, and at which frame.
struct Delivery {
  std::int64_t frame;
  CallStatus status;
  int value;
  std::string error;
};

// Done's lambda captures this, so a Recorder has to stay alive and in place for as long as a call
// can still deliver into it.
struct Recorder {
  Engine& engine;
  std::vector<Delivery> seen;
  PendingCall<int>::Done Done() {
    return [this](CallResult<int> r) {
      // A result that timed out or failed may carry no value; it is recorded as -1 instead of
      // throwing on the missing one.
      seen.push_back({engine.time.FrameCount(), r.status, r.value.value_or(-1), r.error});
    };
  }
};

// A job that blocks until the test opens its gate or its stop flag is raised; it remembers
// whether it saw the stop.
struct Gate {
  // The worker and the test thread both touch these flags, which is why they are atomic.
  std::atomic<bool> open{false};
  std::atomic<bool> sawStop{false};
  std::atomic<bool> ended{false};
};

// The job holds its own shared_ptr, so the gate survives even if the test lets go first. The stop
// flag is polled about every millisecond; a job that never looked at it could not be ended by a
// cancel, a timeout or a shutdown.
PendingCall<int>::Job GatedJob(std::shared_ptr<Gate> gate, int value) {
  return [gate, value](const CallStop& stop) {
    while (!gate->open && !stop.Requested()) std::this_thread::sleep_for(1ms);
    // Set before ended, so a test that waits for ended can then read a final sawStop.
    gate->sawStop = stop.Requested();
    gate->ended = true;
    return CallResult<int>::Success(value);
  };
}

TEST(PendingCallSim, DeliveredAtTheDueFrameWhetherTheWorkerIsFastOrSlow) {
  struct Case {
    const char* name;
    std::chrono::milliseconds work;
  };
  // The two cases bracket the schedule: one worker is done long before the due frame, the other is
  // still asleep when that frame comes. Both must give identical records.
  for (const Case& c : {Case{"instant", 0ms}, Case{"slower than the frames", 80ms}}) {
    Engine engine;
    Recorder rec{engine};
    engine.RunFrames(2);
    // Started between frames 2 and 3, due 4 frames later: frame 6, however long the job takes.
    auto call = PendingCall<int>::Start(engine.calls,
                                        [w = c.work](const CallStop&) {
                                          std::this_thread::sleep_for(w);
                                          return CallResult<int>::Success(42);
                                        },
                                        rec.Done(), {.timeout = 5s, .latencyFrames = 4});
    // Frames 3, 4 and 5 pass without a callback, even though the instant job may have finished by
    // then; holding an early answer back is half of what makes Sim repeatable.
    engine.RunFrames(3);
    EXPECT_TRUE(rec.seen.empty()) << c.name;
    EXPECT_TRUE(call.Active()) << c.name;
    // Frame 6 is the due frame. For the 80 ms job it has to wait for the worker, since the result
    // may not slip to frame 7.
    engine.RunFrames(1);
    ASSERT_EQ(rec.seen.size(), 1u) << c.name;
    EXPECT_EQ(rec.seen[0].frame, 6) << c.name;
    EXPECT_EQ(rec.seen[0].status, CallStatus::Ok) << c.name;
    EXPECT_EQ(rec.seen[0].value, 42) << c.name;
    EXPECT_FALSE(call.Active()) << c.name;
    engine.RunFrames(5);
    EXPECT_EQ(rec.seen.size(), 1u) << "delivered once: " << c.name;
    EXPECT_EQ(engine.calls.Pending(), 0u);
  }
}

// No latency is given at Start, so each of the three calls takes the default of 3 set on the
// engine and falls due at frame 3.
TEST(PendingCallSim, SameFrameCallsArriveInStartOrderAndUseTheDefaultLatency) {
  Engine engine;
  engine.calls.SetDefaultLatency(3);
  std::vector<int> order;
  std::vector<PendingCall<int>> calls;
  // The first job is the slowest: order of delivery must not follow the workers.
  for (int i = 0; i < 3; ++i)
    calls.push_back(PendingCall<int>::Start(
        engine.calls,
        [i](const CallStop&) {
          // Sleeps 30, 20 and 10 ms for i = 0, 1 and 2, so the workers tend to finish in the
          // reverse of their start order.
          std::this_thread::sleep_for(std::chrono::milliseconds(30 - 10 * i));
          return CallResult<int>::Success(i);
        },
        [&](CallResult<int> r) { order.push_back(engine.time.FrameCount() * 10 + *r.value); }));
  engine.RunFrames(3);
  // Each entry is frame * 10 + i, which checks frame and order together: 3 * 10 + 0, then 31, then
  // 32.
  EXPECT_EQ(order, (std::vector<int>{30, 31, 32}));
}

// Nobody opens the gate, so the job can end only through its stop flag.
TEST(PendingCallSim, ANeverAnsweringWorkerCostsOneTimeoutAtTheDueFrame) {
  Engine engine;
  Recorder rec{engine};
  auto gate = std::make_shared<Gate>();
  auto call =
      PendingCall<int>::Start(engine.calls, GatedJob(gate, 1), rec.Done(), {.timeout = 30ms, .latencyFrames = 2});
  // The due frame holds until the 30 ms are used up and then reports TimedOut as frame 2, so a
  // dead worker changes the status but not the frame.
  engine.RunFrames(2);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].frame, 2);
  EXPECT_EQ(rec.seen[0].status, CallStatus::TimedOut);
  EXPECT_EQ(rec.seen[0].error, "no answer within 30 ms");
  // The worker was told to give up, and its late result goes nowhere.
  while (!gate->ended) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(gate->sawStop);
  engine.RunFrames(3);
  EXPECT_EQ(rec.seen.size(), 1u);
}

// The exception is thrown on the worker thread, where letting it escape would end the process. It
// has to be caught there and carried over as a Failed result with its what() text.
TEST(PendingCallSim, AThrowingJobDeliversFailedWithItsReason) {
  Engine engine;
  Recorder rec{engine};
  auto call = PendingCall<int>::Start(
      engine.calls, [](const CallStop&) -> CallResult<int> { throw std::runtime_error("disk on fire"); }, rec.Done(),
      {.latencyFrames = 1});
  engine.RunFrames(1);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].status, CallStatus::Failed);
  EXPECT_EQ(rec.seen[0].error, "disk on fire");
}

TEST(PendingCallPlay, DeliveredAtTheFirstFrameAfterTheAnswerArrives) {
  Engine engine;
  // The mode is set before the call starts, so the call runs under Play rules from the beginning.
  engine.calls.SetMode(CallMode::Play);
  Recorder rec{engine};
  auto gate = std::make_shared<Gate>();
  auto call = PendingCall<int>::Start(engine.calls, GatedJob(gate, 7), rec.Done(), {.timeout = 10s});
  engine.RunFrames(10);
  EXPECT_TRUE(rec.seen.empty()) << "play never waits for a worker";
  gate->open = true;
  while (engine.dispatch.Empty()) std::this_thread::sleep_for(1ms);
  // The answer is queued but no frame has run since, so this is the frame before delivery: after
  // 10 frames arrived is 10 and the callback must record 11.
  const std::int64_t arrived = engine.time.FrameCount();
  // One frame is enough to deliver; the second would expose a repeated callback.
  engine.RunFrames(2);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].frame, arrived + 1);
  EXPECT_EQ(rec.seen[0].value, 7);
  EXPECT_FALSE(gate->sawStop);
}

TEST(PendingCallPlay, TimesOutByWallClockAndDropsTheLateAnswer) {
  Engine engine;
  engine.calls.SetMode(CallMode::Play);
  Recorder rec{engine};
  auto gate = std::make_shared<Gate>();
  auto call = PendingCall<int>::Start(engine.calls, GatedJob(gate, 7), rec.Done(), {.timeout = 20ms});
  // This frame normally runs well inside the 20 ms, so nothing is due yet.
  engine.RunFrames(1);
  EXPECT_TRUE(rec.seen.empty());
  // Sleeps past the 20 ms limit without running frames, so the next frame is the first that can
  // notice the expiry.
  std::this_thread::sleep_for(30ms);
  engine.RunFrames(1);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].status, CallStatus::TimedOut);
  while (!gate->ended) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(gate->sawStop);
  engine.RunFrames(2);
  EXPECT_EQ(rec.seen.size(), 1u);
}

TEST(PendingCallCancel, CancelledOrDroppedCallsNeverCallBackAndTheirWorkersStop) {
  for (CallMode mode : {CallMode::Sim, CallMode::Play}) {
    Engine engine;
    engine.calls.SetMode(mode);
    Recorder rec{engine};
    auto cancelledGate = std::make_shared<Gate>();
    auto droppedGate = std::make_shared<Gate>();
    auto cancelled =
        PendingCall<int>::Start(engine.calls, GatedJob(cancelledGate, 1), rec.Done(), {.latencyFrames = 2});
    auto dropped = std::make_unique<PendingCall<int>>(
        PendingCall<int>::Start(engine.calls, GatedJob(droppedGate, 2), rec.Done(), {.latencyFrames = 2}));
    // One frame of a latency of two: both calls are still waiting when they are cancelled or
    // dropped.
    engine.RunFrames(1);
    cancelled.Cancel();
    cancelled.Cancel();  // harmless twice
    dropped.reset();     // the owner went away
    EXPECT_FALSE(cancelled.Active());
    // The count falls at once, without waiting for the workers, which may still be inside their
    // polling sleep.
    EXPECT_EQ(engine.calls.Pending(), 0u);
    engine.RunFrames(5);
    EXPECT_TRUE(rec.seen.empty());
    while (!cancelledGate->ended || !droppedGate->ended) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(cancelledGate->sawStop);
    EXPECT_TRUE(droppedGate->sawStop);
  }
}

TEST(PendingCallCancel, ReassigningFromItsOwnCallbackStartsTheNextCall) {
  // A retry: the callback of one call starts the next on the same handle.
  Engine engine;
  // Declared before done, which captures it by reference and assigns to it while the old call's
  // callback is still running.
  PendingCall<int> call;
  std::vector<int> got;
  std::function<void(CallResult<int>)> done = [&](CallResult<int> r) {
    got.push_back(*r.value);
    // The size is read after the push, so it names the next value: 1, then 2, and at 3 the chain
    // stops. With a latency of one frame each, the three results need three of the five frames.
    if (got.size() < 3)
      call = PendingCall<int>::Start(
          engine.calls, [n = got.size()](const CallStop&) { return CallResult<int>::Success(static_cast<int>(n)); },
          done, {.latencyFrames = 1});
  };
  call = PendingCall<int>::Start(engine.calls, [](const CallStop&) { return CallResult<int>::Success(0); }, done,
                                 {.latencyFrames = 1});
  engine.RunFrames(5);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
}

TEST(PendingCallShutdown, EndingTheEngineStopsEveryWorkerAndCallsNothingBack) {
  for (CallMode mode : {CallMode::Sim, CallMode::Play}) {
    auto gate = std::make_shared<Gate>();
    int callbacks = 0;
    // The handle outlives the engine, as a service destroyed after it might.
    PendingCall<int> call;
    {
      Engine engine;
      engine.calls.SetMode(mode);
      // With 100 frames of latency and a 60 s timeout, neither can end the call within two frames,
      // so only the engine's destruction can stop the worker.
      call = PendingCall<int>::Start(engine.calls, GatedJob(gate, 1), [&](CallResult<int>) { ++callbacks; },
                                     {.timeout = 60s, .latencyFrames = 100});
      engine.RunFrames(2);
    }
    // Read without a waiting loop, unlike in the tests above, because the worker must already be
    // joined when the engine's destructor returns.
    EXPECT_TRUE(gate->ended) << "shutdown joins the worker";
    EXPECT_TRUE(gate->sawStop);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(call.Active());
    call.Cancel();  // on a dead engine: harmless
  }
}

TEST(PendingCallShutdown, CallsStartedAfterShutdownAreCancelledAtOnce) {
  Engine engine;
  engine.calls.Shutdown();
  bool ran = false;
  int callbacks = 0;
  auto call = PendingCall<int>::Start(
      engine.calls,
      [&ran](const CallStop&) {
        ran = true;
        return CallResult<int>::Success(1);
      },
      [&](CallResult<int>) { ++callbacks; });
  // Frames still run after the shutdown, which would give a call that was wrongly kept the chance
  // to deliver.
  engine.RunFrames(20);
  EXPECT_FALSE(call.Active());
  EXPECT_FALSE(ran);
  EXPECT_EQ(callbacks, 0);
}

}  // namespace
}  // namespace sky

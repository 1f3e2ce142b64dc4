// The fixed-step clock: steps owed per display frame at common refresh rates, dropped time on a
// stall, where each step ends on the real time line, and the interpolation fraction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/host/FrameClock.h"

namespace sky {
namespace {

constexpr double kStep = 1.0 / 60.0;

TEST(FrameClock, StepsFollowRealTimeAtAnyDisplayRate) {
  struct Case {
    double hz;
    int minPerFrame, maxPerFrame;
  };
  for (const Case c : {Case{20, 3, 3}, Case{30, 2, 2}, Case{60, 1, 1}, Case{144, 0, 1}, Case{59.94, 0, 2}}) {
    SCOPED_TRACE(c.hz);
    FrameClock clock;
    const int frames = static_cast<int>(std::round(c.hz * 10));  // ten seconds
    std::int64_t steps = 0;
    for (int f = 0; f < frames; ++f) {
      const int owed = clock.Advance(1.0 / c.hz);
      EXPECT_GE(owed, c.minPerFrame);
      EXPECT_LE(owed, c.maxPerFrame);
      steps += owed;
      EXPECT_GE(clock.Alpha(), 0.0f);
      EXPECT_LT(clock.Alpha(), 1.0f);
      // What is left over is exactly the time since the last step's end.
      EXPECT_NEAR(clock.Now() - clock.StepEnd(owed - 1), clock.Alpha() * kStep, 1e-9);
    }
    EXPECT_NEAR(static_cast<double>(steps), 600.0, 1.0);
    EXPECT_EQ(clock.StepsRun(), steps);
    EXPECT_EQ(clock.Dropped(), 0.0);
  }
}

TEST(FrameClock, LongStallRunsAFewStepsAndDropsTheRest) {
  FrameClock clock;
  ASSERT_EQ(clock.Advance(kStep), 1);
  const int owed = clock.Advance(5.0);
  EXPECT_EQ(owed, FrameClock::kDefaultMaxSteps);
  EXPECT_NEAR(clock.Dropped(), 5.0 - FrameClock::kDefaultMaxSteps * kStep, kStep);
  // The steps run cover the end of the stall, the dropped time lies before them.
  EXPECT_NEAR(clock.StepEnd(owed - 1), clock.Now() - clock.Alpha() * kStep, 1e-9);
  EXPECT_GT(clock.StepEnd(0), kStep + 4.9);
  // Afterwards the clock is back to one step a frame.
  EXPECT_EQ(clock.Advance(kStep), 1);
}

TEST(FrameClock, BadDeltasRunNothing) {
  FrameClock clock;
  EXPECT_EQ(clock.Advance(-1.0), 0);
  EXPECT_EQ(clock.Advance(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(clock.Advance(0), 0);
  EXPECT_EQ(clock.Now(), 0.0);
  // Frames of exactly one step never round into a frame of none and one of two.
  for (int i = 0; i < 100000; ++i) ASSERT_EQ(clock.Advance(static_cast<float>(1.0 / 60.0)), 1) << i;
}

}  // namespace
}  // namespace sky

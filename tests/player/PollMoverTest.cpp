/*
 * Runs a pole along straight rail segments with PollMover and checks where its body is after each
 * step, whether it falls or runs, when its sliding effect shows and how the run ends. StartRunning
 * takes the first step itself, so the pole has already moved when it returns, and each later frame
 * adds one step while the run lasts. Run() counts finished runs in `ends`, StepUntil() advances
 * frames to a wanted moment, and State() tells which segment and how much of the leg's time has
 * passed. The parameterised suites repeat one scenario over slopes, freeze moments and legs of no
 * length.
 */
#include <cmath>

#include "level/RailsObject.h"
#include "platform/core/Log.h"
#include "player/MoversTestSupport.h"
#include "player/PollMover.h"

namespace sky {
namespace {

using test::kDt;
using test::Leg;

class PollMoverTest : public test::MoversTest {
 protected:
  void SetUp() override {
    mover = &engine.scene.CreateNode("PollMover").AddComponent<PollMover>();
    engine.Frame(kDt);  // the first-frame step sets the speed
  }
  // The callback bumps `ends`, so that counter covers just the runs begun here. Tests that call
  // StartRunning themselves bring their own counter or pass none.
  void Run(Poll& poll, const std::vector<Ref<RailsObject>>& rails) {
    mover->StartRunning(poll, rails, [this] { ++ends; });
  }
  /// Steps frames until `done` holds (at most `limit`); false if it never did.
  template <class Pred>
  bool StepUntil(Pred done, int limit = 600) {
    // The condition is tested before each frame, so no frame runs if it already holds. It is
    // evaluated once more for the return value with no frame in between, so a condition with side
    // effects must give the same answer twice in a row.
    for (int i = 0; i < limit && !done(); ++i) engine.Frame(kDt);
    return done();
  }
  static Vec3 BodyOf(Poll& p) { return p.GetBody()->Position(); }

  PollMover* mover = nullptr;
  int ends = 0;
};

TEST_F(PollMoverTest, APoleOnTheLineRunsFromTheFirstFrameAndSlidesFromTheNext) {
  Poll& poll = MakePole({0, 5, 0});
  Run(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 10}}}));
  EXPECT_EQ(mover->State().type_, MoveType::Run);
  // One step at the default speed of 12 units per second, taken inside StartRunning: no frame has
  // run since the call. The frame below brings it to 24 * kDt.
  test::ExpectNear(BodyOf(poll), {0, 5, 12 * kDt});
  EXPECT_FALSE(Sliding(poll)) << "the landing step starts no effect";
  engine.Frame(kDt);
  test::ExpectNear(BodyOf(poll), {0, 5, 24 * kDt});
  EXPECT_TRUE(Sliding(poll));
}

// The first leg runs from wherever the pole starts to B(0); here it is short, so the pole is still
// falling when it passes onto the long flat segment, where it falls again from rest (the segment
// left is flat) and lands on the line.
TEST_F(PollMoverTest, APoleAboveTheLineFallsFromRestAtItsOwnAcceleration) {
  Poll& poll = MakePole({0, 7, 0});
  Run(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 2}}, {{0, 5, 2}, {0, 5, 100}}}));
  EXPECT_EQ(mover->State().type_, MoveType::Fall);
  EXPECT_FLOAT_EQ(BodyOf(poll).y, 7) << "the vertical speed starts at 0";
  EXPECT_NEAR(BodyOf(poll).z, 12 * kDt, 1e-5f) << "progress along the line does not wait for the fall";
  // Step m of a fall from rest drops 4.8 dt^2 (m - 1).
  float expected = 7;
  // m counts the steps since the current fall began and starts at 1 for the step StartRunning
  // took. The first three steps drop 0, 4.8 dt^2 and 9.6 dt^2, which makes 14.4 dt^2 in all.
  int m = 1, railIdx = 0, steps = 1;
  bool restarted = false;
  while (mover->State().type_ == MoveType::Fall && steps < 300) {
    engine.Frame(kDt);
    ++steps;
    // A change of segment restarts the fall, so the count goes back to 1 and that step drops
    // nothing.
    m = mover->State().railIdx != railIdx ? 1 : m + 1;
    restarted = restarted || mover->State().railIdx != railIdx;
    railIdx = mover->State().railIdx;
    expected += PollMover::_fallA * kDt * kDt * static_cast<float>(m - 1);
    // The step that lands puts the pole on the line instead of following the formula, so the
    // height is compared only while it still falls.
    if (mover->State().type_ == MoveType::Fall) {
      ASSERT_NEAR(BodyOf(poll).y, expected, 1e-4f) << "step " << steps;
    }
  }
  EXPECT_TRUE(restarted);
  ASSERT_EQ(mover->State().type_, MoveType::Run);
  EXPECT_FLOAT_EQ(BodyOf(poll).y, 5) << "lands on the line";
  EXPECT_FALSE(Sliding(poll)) << "no effect in the landing frame";
  engine.Frame(kDt);
  EXPECT_TRUE(Sliding(poll));
  EXPECT_FLOAT_EQ(BodyOf(poll).y, 5);
}

struct LeavingCase {
  const char* name;
  float endY;   // the first segment runs from y 10 to endY over 4 units of z
  // For the downward case the segment goes 3 down over 4 along, so its length is 5 and the slope
  // -3 / 5 = -0.6.
  float slope;  // y of its unit direction
};

class PollMoverLeaving : public PollMoverTest, public testing::WithParamInterface<LeavingCase> {};

TEST_P(PollMoverLeaving, TheNextFallStartsWithTheSlopeOfTheSegmentLeft) {
  const LeavingCase& c = GetParam();
  mover->_fallSpeed = 30;
  Poll& poll = MakePole({0, 10, 0});
  // The second segment starts 3 below the first one's end, so the pole falls onto it.
  Run(poll, Segments<RailsObject>({{{0, 10, 0}, {0, c.endY, 4}}, {{0, c.endY - 3, 4}, {0, c.endY - 3, 14}}}));
  float before = 0;
  ASSERT_TRUE(StepUntil([&] {
    // Returns before `before` is overwritten, so it keeps the height of the last step on the first
    // segment, even when StepUntil asks a second time.
    if (mover->State().railIdx == 1) return true;
    before = BodyOf(poll).y;
    return false;
  }));
  // With _fallSpeed at 30 the downward case starts at -0.6 * 30 * kDt = -18 * kDt, and the flat
  // case at 0. The step moves the pole by this speed first and adds the acceleration afterwards,
  // which is why the stored speed is already one increment further on.
  const float fallSpeed = c.slope * kDt * mover->_fallSpeed;
  EXPECT_EQ(mover->State().type_, MoveType::Fall);
  EXPECT_NEAR(BodyOf(poll).y, before + fallSpeed * kDt, 1e-5f);
  EXPECT_NEAR(mover->State().fallSpeed, fallSpeed + kDt * PollMover::_fallA, 1e-5f);
}

// The lambda turns each case's name into part of the test name, so the names must be unique and
// hold only characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Segments, PollMoverLeaving,
                         testing::Values(LeavingCase{"Downward", 7, -0.6f}, LeavingCase{"Flat", 10, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second line lies 1 above the first. The pole is lifted onto it in the very step that changes
// segment and keeps sliding, whereas landing from a fall leaves the effect off for one frame.
TEST_F(PollMoverTest, APoleBelowTheNextLineIsPutOnItAtOnce) {
  Poll& poll = MakePole({0, 5, 0});
  Run(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 4}}, {{0, 6, 4}, {0, 6, 14}}}));
  ASSERT_TRUE(StepUntil([&] { return mover->State().railIdx == 1; }));
  EXPECT_EQ(mover->State().type_, MoveType::Run);
  EXPECT_FLOAT_EQ(BodyOf(poll).y, 6);
  EXPECT_TRUE(Sliding(poll));
}

TEST_F(PollMoverTest, ThePoleRestsOnTheLastEndForOneFrameThenTheCallbackRunsOnce) {
  Poll& poll = MakePole({0, 5, 0});
  Run(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 2}}, {{0, 5, 2}, {0, 5, 3}}}));
  // Stops on the frame in which the last leg's time is used up. The run is still alive at that
  // point, and the next frame ends it.
  ASSERT_TRUE(
      StepUntil([&] { return mover->State().railIdx == 1 && mover->State().time >= mover->State().timeToNext; }));
  test::ExpectNear(BodyOf(poll), {0, 5, 3});
  EXPECT_EQ(ends, 0) << "the frame that reaches the end does not end the run";
  EXPECT_TRUE(mover->IsRunning());
  engine.Frame(kDt);
  EXPECT_EQ(ends, 1);
  test::ExpectNear(BodyOf(poll), {0, 5, 3});
  EXPECT_FALSE(Sliding(poll)) << "the last leg change stops the effects";
  EXPECT_FALSE(mover->IsRunning());
  engine.RunFrames(60);
  EXPECT_EQ(ends, 1);
  test::ExpectNear(BodyOf(poll), {0, 5, 3});
  EXPECT_EQ(engine.trace.RecordsOfType("pole").back().Str("event"), "end");
}

// Stop is called before, during and after a run. The pole stays where the second call left it, and
// the callback stays silent.
TEST_F(PollMoverTest, StopEndsTheRunWithoutTheCallback) {
  mover->Stop();  // nothing runs yet: harmless
  Poll& poll = MakePole({0, 5, 0});
  Run(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 2}}}));
  engine.RunFrames(3);
  mover->Stop();
  const Vec3 at = BodyOf(poll);
  engine.RunFrames(120);
  mover->Stop();
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(mover->IsRunning());
  test::ExpectNear(BodyOf(poll), at);
}

// The replaced run loses its callback, and its pole stays where it was at the moment of the second
// start.
TEST_F(PollMoverTest, StartingAgainReplacesTheRunInProgress) {
  Poll& first = MakePole({0, 5, 0});
  Poll& second = MakePole({3, 5, 0});
  int firstEnds = 0;
  mover->StartRunning(first, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 2}}}), [&] { ++firstEnds; });
  engine.RunFrames(2);
  const Vec3 left = BodyOf(first);
  Run(second, Segments<RailsObject>({{{3, 5, 0}, {3, 5, 2}}}));
  engine.RunFrames(60);
  EXPECT_EQ(firstEnds, 0);
  EXPECT_EQ(ends, 1);
  test::ExpectNear(BodyOf(first), left);
  test::ExpectNear(BodyOf(second), {3, 5, 2});
}

// The second run starts from inside the callback of the first, so the mover must not clear or
// overwrite the new run once that callback returns.
TEST_F(PollMoverTest, TheEndCallbackCanStartTheNextBlockAtOnce) {
  Poll& poll = MakePole({0, 5, 0});
  const auto first = Segments<RailsObject>({{{0, 5, 0}, {0, 5, 1}}}, "First");
  const auto second = Segments<RailsObject>({{{0, 5, 1}, {0, 5, 3}}}, "Second");
  int chained = 0;
  mover->StartRunning(poll, first, [&] { mover->StartRunning(poll, second, [&] { ++chained; }); });
  engine.RunFrames(60);
  EXPECT_EQ(chained, 1);
  test::ExpectNear(BodyOf(poll), {0, 5, 3});
}

struct FreezeCase {
  const char* name;
  float bodyY;  // where the pole starts above a flat line at y 5 running 2 units
  // The unfinished case starts 4 above the line. Its leg of 2 units takes a sixth of a second, far
  // too short to land, so the pole is still falling a third of the way along.
  bool atEnd;   // freeze resting on the last end, else a third of the way
};

class PollMoverFreeze : public PollMoverTest, public testing::WithParamInterface<FreezeCase> {};

TEST_P(PollMoverFreeze, ATimeScaleOfZeroHoldsThePoleWhereItIs) {
  const FreezeCase& c = GetParam();
  Poll& poll = MakePole({0, c.bodyY, 0});
  Run(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 2}}}));
  ASSERT_TRUE(StepUntil([&] {
    const PollMover::RunState& st = mover->State();
    return c.atEnd ? st.time >= st.timeToNext : st.time >= st.timeToNext / 3;
  }));
  if (!c.atEnd) {
    EXPECT_EQ(mover->State().type_, MoveType::Fall);
  }
  const Vec3 at = BodyOf(poll);
  engine.time.SetTimeScale(0);
  engine.RunFrames(120);
  // The tolerance is 0, so the pole may not creep at all. In the case resting on the last end, the
  // leg's time is already used up, yet the callback must wait until time moves again.
  test::ExpectNear(BodyOf(poll), at, 0);
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(mover->IsRunning());
  engine.time.SetTimeScale(1);
  ASSERT_TRUE(StepUntil([&] { return ends == 1; }));
  // Only z is compared, because the pole that started at height 9 ends its run still in the air.
  EXPECT_FLOAT_EQ(BodyOf(poll).z, 2);
}

INSTANTIATE_TEST_SUITE_P(Moments, PollMoverFreeze,
                         testing::Values(FreezeCase{"MidFall", 9, false}, FreezeCase{"OnTheLastEnd", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollMoverTest, SpeedIsTheDefaultFromTheFirstFrameUntilSetAndBackOnReset) {
  PollMover& fresh = engine.scene.CreateNode("Other").AddComponent<PollMover>();
  fresh._speedDefault = 6;
  // Until its first frame the component reports 12, whatever _speedDefault says. That frame takes
  // over the default, so SetSpeed is called after it here.
  EXPECT_FLOAT_EQ(fresh.Speed(), 12);
  engine.Frame(kDt);
  EXPECT_FLOAT_EQ(fresh.Speed(), 6);
  fresh.SetSpeed(15);
  Poll& poll = MakePole({0, 5, 0});
  fresh.StartRunning(poll, Segments<RailsObject>({{{0, 5, 0}, {0, 5, 100}}}), nullptr);
  engine.Frame(kDt);
  // Two steps at speed 15: one inside StartRunning and one from the frame.
  EXPECT_NEAR(BodyOf(poll).z, 2 * 15 * kDt, 1e-5f);
  fresh.ResetSpeed();
  EXPECT_FLOAT_EQ(fresh.Speed(), 6);
}

struct ZeroLegCase {
  const char* name;
  Vec3 body;
  std::vector<Leg> legs;
  Vec3 last;  // where the pole ends
};

class PollMoverZeroLeg : public PollMoverTest, public testing::WithParamInterface<ZeroLegCase> {};

// A leg without horizontal length is done in one step at its end point.
TEST_P(PollMoverZeroLeg, ALegWithoutHorizontalLengthIsDoneAtItsEnd) {
  const ZeroLegCase& c = GetParam();
  Poll& poll = MakePole(c.body);
  Run(poll, Segments<RailsObject>(c.legs));
  ASSERT_TRUE(StepUntil([&] {
    const Vec3 p = BodyOf(poll);
    // A leg of zero length invites a division by zero, and a NaN or infinite position would spoil
    // the steps after it, so each position is checked on the way and not just the last.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    return ends > 0;
  }));
  engine.RunFrames(10);
  EXPECT_EQ(ends, 1);
  test::ExpectNear(BodyOf(poll), c.last);
}

// The first leg runs from the pole's own position to the first segment's end, so a pole that
// starts at z 2 has a first leg of no length. The one that starts above that end stays at y 6,
// because a fall from rest drops nothing in its first step.
INSTANTIATE_TEST_SUITE_P(
    Legs, PollMoverZeroLeg,
    testing::Values(
        ZeroLegCase{"RepeatedEndPoint", {0, 5, 0}, {{{0, 5, 0}, {0, 5, 2}}, {{0, 5, 2}, {0, 5, 2}}}, {0, 5, 2}},
        ZeroLegCase{"StartOnTheFirstEnd", {0, 5, 2}, {{{0, 5, 0}, {0, 5, 2}}, {{0, 5, 2}, {0, 5, 4}}}, {0, 5, 4}},
        // Above the end it falls for the one step of the leg, then the run is over.
        ZeroLegCase{"StartAboveTheFirstEnd", {0, 6, 2}, {{{0, 5, 0}, {0, 5, 2}}}, {0, 6, 2}},
        // Not above the vertical segment's start: on its line at once, which is its end.
        ZeroLegCase{"VerticalSegment", {0, 5, 0}, {{{0, 5, 0}, {0, 5, 2}}, {{0, 5, 2}, {0, 3, 2}}}, {0, 3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollMoverTest, AMarkerDestroyedMidRunStopsTheRunWithAnError) {
  Poll& poll = MakePole({0, 5, 0});
  const auto rails = Segments<RailsObject>({{{0, 5, 0}, {0, 5, 4}}});
  Run(poll, rails);
  engine.RunFrames(2);
  LogCapture log;
  // The leg of 4 units takes a third of a second, so the end marker vanishes while the pole is
  // still on its way. The error must appear once, not again in each of the 60 frames that follow.
  engine.scene.Destroy(*rails[0]->EndTr());
  engine.RunFrames(60);
  EXPECT_EQ(log.Count(LogLevel::Error, "rail segment 0"), 1);
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(mover->IsRunning());
}

TEST_F(PollMoverTest, ARunWithoutSegmentsEndsAtOnce) {
  Poll& poll = MakePole({0, 5, 0});
  LogCapture log;
  Run(poll, {});
  // No frame has run: with an empty list the callback fires inside StartRunning and the pole is
  // not moved.
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no rail segments"), 1);
  test::ExpectNear(BodyOf(poll), {0, 5, 0});
}

}  // namespace
}  // namespace sky

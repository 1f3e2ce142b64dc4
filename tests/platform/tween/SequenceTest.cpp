#include <gtest/gtest.h>

#include <cmath>

#include "platform/scene/Engine.h"
#include "platform/tween/Sequence.h"
#include "platform/tween/TweenSystem.h"

namespace sky {
namespace {

constexpr float kDt = 1 / 60.0f;

float Degrees(const Quat& a, const Quat& b) {
  const Quat d = glm::inverse(a) * b;
  return glm::degrees(2 * std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

class SequenceTest : public testing::Test {
 protected:
  // The knock-back tilt of the hanging chain: back 45 degrees and home again.
  Sequence Tilt() {
    Sequence s = Sequence::Create(engine);
    s.Append(Tween::LocalRotate(node, {45, 0, 0}, 0.3f).SetEase(Ease::OutCubic))
        .Append(Tween::LocalRotate(node, {0, 0, 0}, 0.6f).SetEase(Ease::InOutCubic));
    return s;
  }
  float Tilted() const { return Degrees(node.LocalRotation(), kIdentity); }

  Engine engine;
  Node& node = engine.scene.CreateNode("group");
};

TEST_F(SequenceTest, TiltGoesOutAndBackAndEndsAtIdentityAfterPointNineSeconds) {
  Sequence s = Tilt();
  EXPECT_NEAR(s.Duration(), 0.9f, 1e-6f);
  engine.RunFrames(9);  // 0.15 s: out-cubic at half time is 7/8 of the way
  EXPECT_NEAR(Tilted(), 45 * 0.875f, 0.01f);
  engine.RunFrames(9);  // 0.3 s
  EXPECT_NEAR(Tilted(), 45, 0.01f);
  EXPECT_LT(Degrees(node.LocalRotation(), EulerToQuat({45, 0, 0})), 0.01f) << "about x only";
  engine.RunFrames(18);  // 0.6 s: in-out-cubic at half time is halfway
  EXPECT_NEAR(Tilted(), 22.5f, 0.01f);
  engine.RunFrames(17);
  EXPECT_TRUE(s.IsPlaying());
  engine.RunFrames(1);  // 0.9 s
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_TRUE(s.IsComplete());
  EXPECT_EQ(node.LocalRotation(), kIdentity);
}

TEST_F(SequenceTest, KillLeavesTheNodeWhereItWas) {
  Sequence s = Tilt();
  engine.RunFrames(9);
  const Quat at = node.LocalRotation();
  s.Kill();
  EXPECT_FALSE(s.IsPlaying());
  EXPECT_FALSE(s.IsComplete());
  engine.RunFrames(60);
  EXPECT_EQ(node.LocalRotation(), at);
  s.Kill();      // harmless twice
  s.Complete();  // and a killed sequence does not jump to its end
  EXPECT_EQ(node.LocalRotation(), at);

  // A new tilt starts from where the stopped one left the node.
  Sequence again = Tilt();
  engine.RunFrames(1);
  EXPECT_GT(Tilted(), 39.0f);
  EXPECT_LT(Tilted(), 45.0f);
}

TEST_F(SequenceTest, CompleteJumpsToTheEndStateOnce) {
  int completed = 0;
  Sequence s = Tilt();
  s.OnComplete([&] { ++completed; });
  engine.RunFrames(6);
  s.Complete();
  EXPECT_EQ(node.LocalRotation(), kIdentity);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(s.IsComplete());
  node.SetLocalEulerAngles({0, 30, 0});
  engine.RunFrames(60);
  s.Complete();
  EXPECT_EQ(completed, 1);
  EXPECT_LT(Degrees(node.LocalRotation(), EulerToQuat({0, 30, 0})), 1e-3f) << "no writes after the end";
}

TEST_F(SequenceTest, CompleteBeforeTheFirstStepStillWritesEveryEndValue) {
  Color c{0, 0, 0, 1};
  Sequence s = Sequence::Create(engine);
  s.Append(Tween::ColorTo([&] { return c; }, [&](Color v) { c = v; }, {1, 0, 0, 1}, 1));
  s.Append(Tween::ColorTo([&] { return c; }, [&](Color v) { c = v; }, {0, 0, 1, 1}, 1));
  s.Complete();
  EXPECT_EQ(c, (Color{0, 0, 1, 1}));
}

TEST_F(SequenceTest, RotationTakesTheShortestWay) {
  node.SetLocalEulerAngles({0, 350, 0});
  Sequence::Play(engine, Tween::LocalRotate(node, {0, 10, 0}, 1.0f).SetEase(Ease::Linear));
  engine.RunFrames(30);
  EXPECT_LT(Degrees(node.LocalRotation(), kIdentity), 0.05f) << "through 0, not 180";
}

TEST_F(SequenceTest, JoinedTweensRunTogetherFromTheSameStart) {
  // The settings switch: colour over the full time, knob over half of it.
  Color colour{0.92f, 0.92f, 0.92f, 1};
  float knobX = -30;
  Sequence s = Sequence::Create(engine);
  s.Append(Tween::ColorTo([&] { return colour; }, [&](Color v) { colour = v; }, {0.2f, 0.84f, 0.3f, 1}, 0.36f)
               .SetEase(Ease::Linear))
      .Join(Tween::AnchorPosX([&] { return knobX; }, [&](float v) { knobX = v; }, 30, 0.18f).SetEase(Ease::Linear));
  EXPECT_NEAR(s.Duration(), 0.36f, 1e-6f);
  engine.RunFrames(6);  // 0.1 s
  EXPECT_NEAR(knobX, -30 + 60 * (0.1f / 0.18f), 1e-3f);
  EXPECT_NEAR(colour.r, 0.92f - 0.72f * (0.1f / 0.36f), 1e-4f);
  engine.RunFrames(5);  // 0.1833 s
  EXPECT_EQ(knobX, 30);
  EXPECT_GT(colour.r, 0.2f) << "the colour is still changing";
  engine.RunFrames(11);  // 0.3667 s
  EXPECT_EQ(colour, (Color{0.2f, 0.84f, 0.3f, 1}));
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(SequenceTest, StartValuesAreReadWhenEachTweenBegins) {
  // Completing one sequence and starting the next from its end state, as a switch pressed twice.
  float x = 0;
  auto get = [&] { return x; };
  auto set = [&](float v) { x = v; };
  Sequence first = Sequence::Play(engine, Tween::FloatTo(get, set, 10, 1).SetEase(Ease::Linear));
  engine.RunFrames(12);
  first.Complete();
  EXPECT_EQ(x, 10);
  Sequence second = Sequence::Play(engine, Tween::FloatTo(get, set, 0, 1).SetEase(Ease::Linear));
  engine.RunFrames(30);
  EXPECT_NEAR(x, 5, 1e-3f);
  // A tween appended later in a sequence reads the value the earlier one left.
  x = 0;
  Sequence chain = Sequence::Create(engine);
  chain.Append(Tween::FloatTo(get, set, 4, 0.5f).SetEase(Ease::Linear))
      .Append(Tween::FloatTo(get, set, 8, 0.5f).SetEase(Ease::Linear));
  engine.RunFrames(45);  // 0.75 s: halfway from 4 to 8
  EXPECT_NEAR(x, 6, 1e-3f);
}

TEST_F(SequenceTest, ZeroDurationWritesTheEndAtTheFirstStep) {
  float x = 1;
  Sequence s = Sequence::Play(engine, Tween::FloatTo([&] { return x; }, [&](float v) { x = v; }, 7, 0));
  EXPECT_EQ(x, 1) << "nothing before the tween step";
  engine.Frame(kDt);
  EXPECT_EQ(x, 7);
  EXPECT_FALSE(s.IsPlaying());
}

TEST_F(SequenceTest, GameTimeDrivesTweensSoATimeScaleOfZeroHoldsThem) {
  float x = 0;
  Sequence s = Sequence::Play(engine, Tween::FloatTo([&] { return x; }, [&](float v) { x = v; }, 1, 0.5f));
  engine.time.SetTimeScale(0);
  engine.RunFrames(120);
  EXPECT_TRUE(s.IsPlaying());
  EXPECT_EQ(x, 0);
  engine.time.SetTimeScale(1);
  engine.RunFrames(30);
  EXPECT_EQ(x, 1);
}

TEST_F(SequenceTest, DestroyedTargetsAndEmptyHandlesAreHarmless) {
  Node& doomed = engine.scene.CreateNode("doomed");
  Sequence a = Sequence::Play(engine, Tween::LocalRotate(doomed, {0, 90, 0}, 0.5f));
  int writes = 0;
  Sequence b = Sequence::Play(engine, Tween::FloatTo(
                                          nullptr, [&](float) { ++writes; }, 1, 0.5f)
                                          .SetLink(doomed));
  engine.RunFrames(2);
  const int before = writes;
  engine.scene.Destroy(doomed);
  engine.RunFrames(40);
  EXPECT_EQ(writes, before) << "a linked setter stops with its owner";
  EXPECT_FALSE(a.IsPlaying());
  EXPECT_FALSE(b.IsPlaying());
  EXPECT_EQ(engine.Get<TweenSystem>().PlayingCount(), 0u);

  Sequence none;
  EXPECT_FALSE(none.IsPlaying());
  none.Complete();
  none.Kill();
  none.Append(Tween::LocalRotate(node, {1, 0, 0}, 1));
  EXPECT_EQ(none.Duration(), 0);
}

TEST(Ease, EndpointsAndKnownValues) {
  for (int e = 0; e <= static_cast<int>(Ease::OutElastic); ++e) {
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 0), 0, 1e-5f) << e;
    EXPECT_NEAR(Evaluate(static_cast<Ease>(e), 1), 1, 1e-5f) << e;
  }
  struct Case {
    Ease ease;
    float t, expected;
  };
  const Case cases[] = {{Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},
                        {Ease::OutQuad, 0.5f, 0.75f},       {Ease::InCubic, 0.5f, 0.125f},
                        {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InOutCubic, 0.25f, 0.0625f},
                        {Ease::InOutCubic, 0.75f, 0.9375f}, {Ease::InOutSine, 0.5f, 0.5f},
                        {Ease::OutCubic, 1.5f, 1.0f},       {Ease::InCubic, -1.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << int(c.ease) << " " << c.t;
}

}  // namespace
}  // namespace sky

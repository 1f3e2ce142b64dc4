/*
 * Steps ParticleSystem components frame by frame and checks how many particles live, where they
 * are and how they look. Effects start either by Emit, which adds particles at once, or by Play,
 * which gives the burst and then the rate until the duration ends or Stop is called. Expected
 * counts come from burst plus rate times elapsed time, at 60 frames a second, with a tolerance of
 * one particle for rounding. The last tests cover limits, repeatability, and effects that are
 * unseen or on inactive nodes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Log.h"
#include "platform/fx/EffectsSystem.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

constexpr float kDt = 1 / 60.0f;

class ParticleSystemTest : public testing::Test {
 protected:
  // An effect configured before its creation step, as scene data would be.
  ParticleSystem& Make(void (*configure)(ParticleSystem&), const std::string& name = "fx") {
    Node& n = engine.scene.CreateNode(name);
    Scene::BuildScope scope(engine.scene);
    auto& ps = n.AddComponent<ParticleSystem>();
    configure(ps);
    return ps;
  }
  Engine engine;
};

TEST_F(ParticleSystemTest, EmitBurstsAtTheNodeAndParticlesStayInTheWorld) {
  auto& ps = Make([](ParticleSystem& p) { p._startLifetime = 5; });
  Node& node = ps.GetNode();
  node.SetPosition({1, 2, 3});
  ps.Emit(5);
  EXPECT_FALSE(ps.IsPlaying()) << "emitting by hand does not start playing";
  ASSERT_EQ(ps.ParticleCount(), 5u);
  for (const Particle& p : ps.Particles()) EXPECT_EQ(p.position, Vec3(1, 2, 3));

  engine.Frame(kDt);
  // The shared gem burst: moved to the next gem, five more there; the first five stay put.
  node.SetPosition({10, 0, 0});
  ps.Emit(5);
  ASSERT_EQ(ps.ParticleCount(), 10u);
  // New particles are appended, so the first five are still the old burst. They have flown for one
  // frame, hence the small allowance, while the new five have not been stepped and sit exactly on
  // the node.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_LT(glm::length(ps.Particles()[i].position - Vec3(1, 2, 3)), 0.2f);
  for (std::size_t i = 5; i < 10; ++i) EXPECT_EQ(ps.Particles()[i].position, Vec3(10, 0, 0));
}

TEST_F(ParticleSystemTest, PlayEmitsTheBurstThenTheRateForTheDuration) {
  auto& ps = Make([](ParticleSystem& p) {
    p._burst = 4;
    p._rateOverTime = 30;
    p._duration = 1;
    p._startLifetime = 2;
  });
  ps.Play();
  EXPECT_TRUE(ps.IsPlaying());
  EXPECT_EQ(ps.ParticleCount(), 4u);
  ps.Play();  // already playing: no second burst
  EXPECT_EQ(ps.ParticleCount(), 4u);
  engine.RunFrames(90);  // 1.5 s: emission ended at 1 s
  EXPECT_FALSE(ps.IsEmitting());
  EXPECT_TRUE(ps.IsPlaying()) << "until the last particle dies";
  EXPECT_NEAR(static_cast<double>(ps.ParticleCount()), 4 + 30, 1);
  // Emission ends at 1 s and particles live 2 s, so the last one dies at about 3 s. With the 90
  // frames before, this reaches 3.5 s.
  engine.RunFrames(120);
  EXPECT_EQ(ps.ParticleCount(), 0u);
  EXPECT_FALSE(ps.IsPlaying());
  ps.Play();  // a finished effect plays again, and is stepped again
  EXPECT_EQ(ps.ParticleCount(), 4u);
  // Half a second at 30 per second gives 15 more on top of the new burst of 4.
  engine.RunFrames(30);
  EXPECT_NEAR(static_cast<double>(ps.ParticleCount()), 4 + 15, 1);
}

// Played while its node is still being built, before its creation step: it is stepped from then on.
TEST_F(ParticleSystemTest, AnEffectPlayedBeforeItsCreationStepIsSteppedAfterIt) {
  auto& ps = Make([](ParticleSystem& p) {
    p._burst = 3;
    p._rateOverTime = 60;
    p._duration = 1;
    p._startLifetime = 5;
    // Runs inside Make's build scope, so the burst exists before the creation step; half a second
    // at 60 per second then adds the 30 expected below.
    p.Play();
  });
  EXPECT_EQ(ps.ParticleCount(), 3u);
  engine.RunFrames(30);
  EXPECT_NEAR(static_cast<double>(ps.ParticleCount()), 3 + 30, 1);
}

TEST_F(ParticleSystemTest, StopLetsParticlesLiveAndStopAndClearRemovesThem) {
  auto& ps = Make([](ParticleSystem& p) {
    p._loop = true;
    p._rateOverTime = 60;
    // Long enough that no particle dies of age during the test, so a change in the count can only
    // come from emitting or clearing.
    p._startLifetime = 10;
  });
  ps.Play();
  engine.RunFrames(30);
  const std::size_t n = ps.ParticleCount();
  EXPECT_GT(n, 20u);
  ps.Stop();
  // Stop ends playing at once even though particles are alive. An effect whose duration runs out
  // instead counts as playing until its last particle dies.
  EXPECT_FALSE(ps.IsPlaying());
  const Vec3 before = ps.Particles()[0].position;
  engine.RunFrames(30);
  EXPECT_EQ(ps.ParticleCount(), n);
  EXPECT_NE(ps.Particles()[0].position, before) << "they keep flying";

  ps.Play();
  ps.Clear();
  EXPECT_EQ(ps.ParticleCount(), 0u);
  EXPECT_TRUE(ps.IsPlaying()) << "Clear alone keeps emitting";
  engine.RunFrames(10);
  EXPECT_GT(ps.ParticleCount(), 0u);
  ps.StopAndClear();
  engine.RunFrames(10);
  EXPECT_EQ(ps.ParticleCount(), 0u);
  EXPECT_FALSE(ps.IsPlaying());
}

TEST_F(ParticleSystemTest, ParticlesFallFadeAndShrinkOverTheirLifetime) {
  auto& ps = Make([](ParticleSystem& p) {
    p._startSpeed = 0;
    p._startLifetime = 1;
    p._startSize = 0.4f;
    p._endSize = 0;
    p._startColor = {1, 0, 0, 1};
    p._endColor = {0, 0, 1, 0};
    p._gravity = 1;
  });
  ps.Emit(1);
  engine.RunFrames(30);  // half its life
  ASSERT_EQ(ps.ParticleCount(), 1u);
  const Particle& p = ps.Particles()[0];
  // Free fall for 0.5 s gives 0.5 * 9.81 * 0.25 = 1.23 down. The wide tolerance covers the error
  // of stepping by frames, while the velocity of 4.905 can be checked tightly.
  EXPECT_NEAR(p.position.y, -0.5f * 9.81f * 0.25f, 0.1f);
  EXPECT_NEAR(p.velocity.y, -9.81f * 0.5f, 1e-3f);
  EXPECT_NEAR(p.size, 0.2f, 1e-3f);
  EXPECT_NEAR(p.color.r, 0.5f, 1e-3f);
  EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
  // Makes 61 frames in all, just past the lifetime of 1 s.
  engine.RunFrames(31);
  EXPECT_EQ(ps.ParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, DirectionsStayInTheConeAroundTheNodesUpAxis) {
  auto& ps = Make([](ParticleSystem& p) {
    p._spread = 20;
    p._startSpeed = 2;
    // Raised so that the cap does not cut the 300 particles emitted below.
    p._maxParticles = 500;
  });
  ps.GetNode().SetEulerAngles({90, 0, 0});  // up now points along +z
  ps.Emit(300);
  float widest = 0;
  for (const Particle& p : ps.Particles()) {
    EXPECT_NEAR(glm::length(p.velocity), 2, 1e-4f);
    // With up turned to +z, the z of the unit velocity is the cosine of its angle to the cone's
    // axis. The clamp keeps rounding from pushing it beyond 1, where acos would return NaN.
    widest = std::max(widest, glm::degrees(std::acos(std::clamp(glm::normalize(p.velocity).z, -1.0f, 1.0f))));
  }
  EXPECT_LE(widest, 20.01f);
  EXPECT_GT(widest, 15.0f) << "the cone is filled, not just its axis";
}

TEST_F(ParticleSystemTest, TheCapLimitsLiveParticles) {
  auto& ps = Make([](ParticleSystem& p) { p._maxParticles = 50; });
  // The surplus of 950 is dropped and does not wait for room.
  ps.Emit(1000);
  EXPECT_EQ(ps.ParticleCount(), 50u);
}

TEST_F(ParticleSystemTest, OutsizedSettingsAreHeldToWhatCanBeEmitted) {
  LogCapture log;
  auto& huge = Make([](ParticleSystem& p) { p._maxParticles = std::numeric_limits<int>::max(); }, "huge");
  // The field itself is rewritten to the limit, so later reads see the value in force, and the
  // error names the node and the value asked for.
  EXPECT_EQ(huge._maxParticles, ParticleSystem::kMaxParticlesLimit);
  EXPECT_EQ(log.Count(LogLevel::Error, "huge: _maxParticles 2147483647"), 1);

  // A rate far beyond the cap fills it, as any rate above it does.
  auto& fast = Make([](ParticleSystem& p) {
    // At 60 frames a second this asks for about 1.7e28 particles a frame, far more than an integer
    // can count. The result must be the default cap of 200.
    p._rateOverTime = 1e30f;
    p._loop = true;
    p._startLifetime = 10;
  });
  fast.Play();
  engine.RunFrames(2);
  EXPECT_EQ(fast.ParticleCount(), 200u);
}

TEST_F(ParticleSystemTest, RunsRepeatExactlyAndFollowGameTime) {
  // Each run builds its own engine, so equal results mean the random directions depend on nothing
  // left over from an earlier run.
  auto run = [](float timeScale) {
    Engine e;
    e.time.SetTimeScale(timeScale);
    Node& n = e.scene.CreateNode("fx");
    auto& ps = n.AddComponent<ParticleSystem>();
    ps._spread = 90;
    ps.Emit(10);
    e.RunFrames(20);
    std::vector<Vec3> out;
    for (const Particle& p : ps.Particles()) out.push_back(p.position);
    return out;
  };
  EXPECT_EQ(run(1), run(1));
  for (const Vec3& p : run(0)) EXPECT_EQ(p, Vec3(0)) << "a time scale of 0 holds them";
}

TEST_F(ParticleSystemTest, UnseenParticlesLiveAndDieAsSeenOnesAndCatchUpWhenSeenAgain) {
  // The same effect in two engines, one of them unseen for a stretch of the run: the game can
  // tell nothing apart, and once seen again the particles are drawn where the seen ones fly.
  struct Run {
    Engine engine;
    ParticleSystem* ps = nullptr;
    Run() {
      Node& n = engine.scene.CreateNode("fx");
      Scene::BuildScope scope(engine.scene);
      ps = &n.AddComponent<ParticleSystem>();
      ps->_burst = 20;
      ps->_rateOverTime = 40;
      ps->_duration = 1.5f;
      ps->_startLifetime = 0.7f;
      ps->_hueJitter = 0.5f;
      ps->_spread = 60;
      ps->_startColor = {1, 0.5f, 0, 1};
    }
  } seen, unseen;
  seen.ps->Play();
  unseen.ps->Play();
  EffectsSystem& fx = unseen.engine.Get<EffectsSystem>();
  // Emission ends at 1.5 s and lifetimes are 0.7 s, so all particles are gone by about 2.2 s, or
  // frame 132; 150 frames cover the whole effect.
  for (int frame = 1; frame <= 150; ++frame) {
    // Unseen for frames 11 to 40. Counts and IsPlaying must agree throughout, even while the
    // particles are not drawn.
    fx.SetParticlesUnseen(frame > 10 && frame <= 40);
    seen.engine.Frame(kDt);
    unseen.engine.Frame(kDt);
    ASSERT_EQ(unseen.ps->ParticleCount(), seen.ps->ParticleCount()) << "frame " << frame;
    ASSERT_EQ(unseen.ps->IsPlaying(), seen.ps->IsPlaying()) << "frame " << frame;
    // The first frame seen again. At 0.68 s the opening burst is just short of its 0.7 s lifetime,
    // so particles that lived through the whole unseen stretch are compared. Size and colour must
    // match exactly, position and velocity within a small tolerance.
    if (frame == 41) {
      ASSERT_GT(seen.ps->ParticleCount(), 10u);
      for (std::size_t i = 0; i < seen.ps->ParticleCount(); ++i) {
        const Particle& a = seen.ps->Particles()[i];
        const Particle& b = unseen.ps->Particles()[i];
        EXPECT_LT(glm::length(a.position - b.position), 1e-3f) << i;
        EXPECT_LT(glm::length(a.velocity - b.velocity), 1e-3f) << i;
        EXPECT_EQ(a.size, b.size) << i;
        EXPECT_EQ(a.color.r, b.color.r) << i;
        EXPECT_EQ(a.color.a, b.color.a) << i;
      }
    }
  }
  EXPECT_FALSE(seen.ps->IsPlaying());
}

TEST_F(ParticleSystemTest, InactiveNodesAreNotSimulated) {
  auto& ps = Make([](ParticleSystem& p) { p._startLifetime = 0.1f; });
  ps.Emit(3);
  ps.GetNode().SetActive(false);
  engine.RunFrames(30);
  // The lifetime is only 6 frames, so survival after 30 shows that age stands still on an inactive
  // node. Once active again, the particles age from where they were and die.
  EXPECT_EQ(ps.ParticleCount(), 3u);
  ps.GetNode().SetActive(true);
  engine.RunFrames(30);
  EXPECT_EQ(ps.ParticleCount(), 0u);
}

}  // namespace
}  // namespace sky

/*
 * Drives a particle effect from seeding to its last dead particle. Awake prepares the random
 * state, the storage and the link to the effects service; Play and Emit add particles through
 * EmitOne and wake the effect there. Simulate ages the particles and packs the survivors to the
 * front of the vector, then Continue emits new ones and decides whether playing is over. Random
 * draws come from one state per effect, so an extra draw or a changed order alters every particle
 * after it.
 */
#include "platform/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/Log.h"
#include "platform/fx/EffectsSystem.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

constexpr float kGravity = 9.81f;

Color Lerp(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A turn of the colour about the grey axis: the hue changes, brightness and saturation stay.
Color TurnHue(const Color& c, float angle) {
  // The three weights a, b and d add up to 1, so greys come out unchanged, and angle 0 gives 1, 0,
  // 0. Saturated colours can leave the range when turned, hence the clamp.
  const float k = 1.0f / 3.0f, cosA = std::cos(angle), sinA = std::sin(angle) * std::sqrt(k);
  const float a = cosA + (1 - cosA) * k, b = k * (1 - cosA) - sinA, d = k * (1 - cosA) + sinA;
  const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {unit(c.r * a + c.g * b + c.b * d), unit(c.r * d + c.g * a + c.b * b), unit(c.r * b + c.g * d + c.b * a), c.a};
}

}  // namespace

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
  t.Field("_duration", &ParticleSystem::_duration, Range(0, 3600))
      .Field("_loop", &ParticleSystem::_loop)
      .Field("_playOnAwake", &ParticleSystem::_playOnAwake)
      .Field("_burst", &ParticleSystem::_burst, Range(0, 10000))
      .Field("_rateOverTime", &ParticleSystem::_rateOverTime, Range(0, 10000))
      .Field("_startLifetime", &ParticleSystem::_startLifetime, Range(0, 3600))
      .Field("_startSpeed", &ParticleSystem::_startSpeed, Range(-1000, 1000))
      .Field("_startSize", &ParticleSystem::_startSize, Range(0, 1000))
      .Field("_endSize", &ParticleSystem::_endSize, Range(0, 1000))
      .Field("_startColor", &ParticleSystem::_startColor)
      .Field("_endColor", &ParticleSystem::_endColor)
      .Field("_hueJitter", &ParticleSystem::_hueJitter, Range(0, 1))
      .Field("_gravity", &ParticleSystem::_gravity, Range(-1000, 1000))
      .Field("_spread", &ParticleSystem::_spread, Range(0, 360))
      .Field("_radius", &ParticleSystem::_radius, Range(0, 1000))
      .Field("_maxParticles", &ParticleSystem::_maxParticles, Range(0, 100000))
      .Field("_seed", &ParticleSystem::_seed, Range(0, 2147483647))
      .Operation("Play", &ParticleSystem::Play)
      .Operation("Stop", &ParticleSystem::Stop)
      .Operation("Clear", &ParticleSystem::Clear)
      .Operation("StopAndClear", &ParticleSystem::StopAndClear);
}

void ParticleSystem::Awake() {
  EffectsSystem& fx = GetEngine().Get<EffectsSystem>();
  // NextSeed is drawn only when _seed is 0, so giving one effect its own seed shifts the numbers
  // of those created later. The multiplication spreads neighbouring seeds such as 1 and 2 over the
  // whole 64-bit state.
  _rng = static_cast<std::uint64_t>(_seed != 0 ? _seed : fx.NextSeed()) * 0x9E3779B97F4A7C15ull + 1;
  _maxParticles = std::max(_maxParticles, 0);
  if (_maxParticles > kMaxParticlesLimit) {
    Log::Error("ParticleSystem on " + GetNode().Path() + ": _maxParticles " + std::to_string(_maxParticles) +
               " is above " + std::to_string(kMaxParticlesLimit) + "; using " + std::to_string(kMaxParticlesLimit));
    _maxParticles = kMaxParticlesLimit;
  }
  // Room for the cap up front, so emitting never allocates mid-game.
  _particles.reserve(static_cast<std::size_t>(_maxParticles));
  fx.Add(*this);
  if (_playOnAwake) Play();
}

float ParticleSystem::Random01() {
  // xorshift64*: the same numbers on every platform, unlike the standard distributions.
  _rng ^= _rng >> 12;
  _rng ^= _rng << 25;
  _rng ^= _rng >> 27;
  // The top 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds up to 1.
  return static_cast<float>((_rng * 0x2545F4914F6CDD1Dull) >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Play() {
  if (_playing) return;
  _playing = true;
  _emitting = true;
  // After a Stop this starts afresh while older particles may still be alive; they keep their
  // places under the cap.
  _time = 0;
  _emitCarry = 0;
  Emit(_burst);
  // Needed even after Emit: with a burst of 0 no particle exists yet, and the effect must be
  // stepped for its rate to emit any.
  if (_fx) _fx->Wake(*this);
}

void ParticleSystem::Stop() {
  // Live particles keep Idle() false, so they are still stepped until they die.
  _playing = false;
  _emitting = false;
}

void ParticleSystem::Clear() { _particles.clear(); }

void ParticleSystem::Emit(int count) {
  // What exceeds the cap is dropped, not postponed: with 190 live, a cap of 200 and a count of 50,
  // 10 are emitted.
  for (int i = 0; i < count && static_cast<int>(_particles.size()) < _maxParticles; ++i) EmitOne();
  if (_fx && !_particles.empty()) _fx->Wake(*this);
}

void ParticleSystem::EmitOne() {
  const Node& node = GetNode();
  // A direction in the cone: uniform in the cosine of the angle from the axis.
  const float cosMax = std::cos(glm::radians(std::clamp(_spread, 0.0f, 180.0f)));
  // A spread of 0 gives cosMax 1, straight along the axis; 180 gives -1, the full sphere. At 60
  // degrees cosMax is 0.5, and a draw of 0.5 gives cosA 0.75.
  const float cosA = 1 - Random01() * (1 - cosMax);
  const float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
  const float phi = Random01() * glm::two_pi<float>();
  const Vec3 local(sinA * std::cos(phi), cosA, sinA * std::sin(phi));
  const Quat rotation = node.Rotation();
  Particle p;
  p.position = node.Position();
  if (_radius > 0) {
    const Vec3 offset(Random01() * 2 - 1, Random01() * 2 - 1, Random01() * 2 - 1);
    // The cube root spreads the distances evenly over the ball's volume instead of crowding the
    // centre: a draw of 0.125 lands at half the radius.
    p.position += SafeNormalize(offset) * (_radius * std::cbrt(Random01()));
  }
  p.velocity = rotation * local * _startSpeed;
  // Drawn only when asked for, so effects without it keep their sequence of numbers.
  if (_hueJitter > 0) p.hue = (Random01() * 2 - 1) * _hueJitter * glm::pi<float>();
  p.color = p.hue != 0 ? TurnHue(_startColor, p.hue) : _startColor;
  p.size = _startSize;
  // Keeps the division by lifetime in SimulateSeen valid when the setting is 0.
  p.lifetime = std::max(_startLifetime, 1e-3f);
  _particles.push_back(p);
}

void ParticleSystem::Simulate(float dt, bool seen) {
  if (dt <= 0) return;
  std::size_t live = 0;
  if (!seen) {
    for (std::size_t i = 0; i < _particles.size(); ++i) {
      Particle& p = _particles[i];
      p.age += dt;
      if (p.age >= p.lifetime) continue;
      p.unseen += dt;
      if (live != i) _particles[live] = p;
      ++live;
    }
  } else {
    SimulateSeen(dt, live);
  }
  // Dead particles go before Continue runs, so their places are free for new ones and its test for
  // an empty effect is right. Particles emitted there get their first ageing in the next step.
  _particles.resize(live);
  Continue(dt);
}

void ParticleSystem::SimulateSeen(float dt, std::size_t& live) {
  const float g = -kGravity * _gravity;
  const Vec3 gravity(0, g * dt, 0);
  for (std::size_t i = 0; i < _particles.size(); ++i) {
    Particle p = _particles[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    // With g as the acceleration, three unseen steps of 0.1 s add 0.5 * g * 0.3 * 0.4 = 0.06 * g
    // to the height, the same as 0.01 * g * (1 + 2 + 3) step by step. This must come before the
    // current step changes the velocity.
    if (p.unseen > 0) {
      // Its flight while unseen in one go, as steps of this length would have flown it.
      p.position += p.velocity * p.unseen + Vec3(0, 0.5f * g * p.unseen * (p.unseen + dt), 0);
      p.velocity.y += g * p.unseen;
      p.unseen = 0;
    }
    p.velocity += gravity;
    p.position += p.velocity * dt;
    const float t = p.age / p.lifetime;
    // Worked out from the age and the start and end values, not from the last colour, so unseen
    // steps leave nothing to catch up here.
    p.color = Lerp(_startColor, _endColor, t);
    if (p.hue != 0) p.color = TurnHue(p.color, p.hue);
    p.size = _startSize + (_endSize - _startSize) * t;
    _particles[live++] = p;
  }
}

void ParticleSystem::Continue(float dt) {
  if (_emitting) {
    float span = dt;
    // Only the part of the step inside the duration emits: with 0.05 s left and a step of 0.1 s,
    // span is 0.05.
    if (!_loop) span = std::max(0.0f, std::min(dt, _duration - _time));
    // The fraction carries over between steps: 30 per second at 1/60 s adds 0.5, so every second
    // step emits one particle.
    _emitCarry += _rateOverTime * span;
    const float whole = std::floor(_emitCarry);
    _emitCarry -= whole;
    // No more than the cap can be emitted at once; a huge rate must not overflow the count.
    Emit(static_cast<int>(std::min(whole, static_cast<float>(_maxParticles))));
    _time += dt;
    if (!_loop && _time >= _duration) _emitting = false;
  }
  // A looping effect gets here only after Stop, because its _emitting is not cleared by time.
  if (_playing && !_emitting && _particles.empty()) _playing = false;
}

}  // namespace sky

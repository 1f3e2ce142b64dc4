#pragma once
// CPU particle effects: particles leave the node's world position in a cone around its up axis,
// fly under gravity, and fade from a start to an end colour and size over their lifetime. They
// live in world space, so moving the node later does not drag live particles along.
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class EffectsSystem;

struct Particle {
  Vec3 position{0};
  Vec3 velocity{0};
  Color color;
  float size = 0;
  float age = 0;
  float lifetime = 1;
  float hue = 0;     // radians this particle's colours are turned round the colour wheel
  float unseen = 0;  // seconds aged without its flight or looks being worked out
};

class ParticleSystem : public Component {
 public:
  /// The most particles one effect may hold; a larger `_maxParticles` is held to it.
  static constexpr int kMaxParticlesLimit = 100000;

  static void Describe(TypeBuilder<ParticleSystem>& t);

  void Awake() override;

  /// Starts emitting: the burst at once, then the rate for the duration (for ever if looping).
  /// Does nothing while already playing.
  void Play();
  /// Stops emitting; live particles finish their lives.
  void Stop();
  /// Removes every live particle.
  void Clear();
  void StopAndClear() {
    Stop();
    Clear();
  }
  /// Emits `count` particles at once, playing or not (up to the particle cap).
  void Emit(int count);
  /// From Play until Stop, or, without looping, until the duration is over and the last
  /// particle has died.
  bool IsPlaying() const { return _playing; }
  bool IsEmitting() const { return _emitting; }
  /// Not playing and holding no particle: a step would change nothing.
  bool Idle() const { return !_playing && !_emitting && _particles.empty(); }

  /// Live particles, for drawing.
  const std::vector<Particle>& Particles() const { return _particles; }
  std::size_t ParticleCount() const { return _particles.size(); }

  /// Advances `dt` seconds (the effects service calls it every frame with the frame time).
  void Simulate(float dt) { Simulate(dt, true); }
  /// The same; without `seen` particles only age (and die), keeping where they flew from and how
  /// they looked, and the next seen step brings their flight up to date.
  void Simulate(float dt, bool seen);

  // Settings (scene data), public so code-built effects can set them before Play.
  float _duration = 1;
  bool _loop = false;
  bool _playOnAwake = false;
  /// Particles emitted at once by Play.
  int _burst = 0;
  /// Particles per second while emitting.
  float _rateOverTime = 0;
  float _startLifetime = 1;
  float _startSpeed = 3;
  float _startSize = 0.2f;
  float _endSize = 0;
  Color _startColor{1, 1, 1, 1};
  Color _endColor{1, 1, 1, 0};
  /// Each particle's colours turn round the colour wheel by a random part of this many half turns
  /// either way (1: any hue), so one effect can throw confetti of many colours.
  float _hueJitter = 0;
  /// Multiplies the standard gravity of 9.81 m/s^2, downwards.
  float _gravity = 1;
  /// Half-angle in degrees of the emission cone around the node's up axis (180: all around).
  float _spread = 30;
  /// Particles start anywhere within this distance of the node.
  float _radius = 0;
  int _maxParticles = 200;
  /// Seed of the effect's random numbers; 0 picks one from the creation order.
  int _seed = 0;

 private:
  float Random01();
  void EmitOne();
  // Simulate's parts: the seen particles' flight and looks; emission and the end of playing.
  void SimulateSeen(float dt, std::size_t& live);
  void Continue(float dt);

  std::vector<Particle> _particles;
  std::uint64_t _rng = 0;
  float _time = 0;
  float _emitCarry = 0;
  bool _playing = false;
  bool _emitting = false;
  friend class EffectsSystem;
  EffectsSystem* _fx = nullptr;  // once added, at Awake
  bool _busy = false;            // on the service's list of effects to step
};

}  // namespace sky

#pragma once
// The built-in bot: it plays as a person would, through pointer events only. It touches the
// screen to leave the title, steers the chain toward waiting humans and gems ahead and away from
// obstructions and enemies, and presses whichever result button shows.
#include <cstdint>
#include <random>

#include "platform/core/Math.h"

namespace sky {

class Engine;
class StageInitializer;

class AutoPlayer {
 public:
  explicit AutoPlayer(unsigned seed) : _random(seed) {}
  /// Queues this frame's pointer events and clicks into `engine.input`.
  void BeforeFrame(Engine& engine);

 private:
  /// The sideways position (world x) the chain should steer to now.
  float ChooseTarget(Engine& engine, float groupX, float groupZ);
  void Steer(Engine& engine, float groupX, float targetX);

  std::mt19937 _random;
  bool _pressed = false;
  Vec2 _pointer{540, 600};
  int _panelFrames = 0;   // frames a result panel has been showing
  int _titleFrames = 0;   // frames the title has been showing
  float _bias = 0;        // a per-level preference, so runs differ with the seed
};

}  // namespace sky

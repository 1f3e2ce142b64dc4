#pragma once
// The haptic-feedback stand-in: a light tap is a short rumble of the first connected game
// controller (through SDL), and a "haptic" trace event whether or not a controller felt it.
// Main thread only.
#include "platform/scene/Engine.h"

struct _SDL_GameController;

namespace sky {

class Haptics : public Service {
 public:
  /// Rumble of one light tap: motor strengths (0..65535) and length.
  static constexpr unsigned short kLightLow = 0x1800;
  static constexpr unsigned short kLightHigh = 0x3000;
  static constexpr unsigned kLightMs = 25;

  explicit Haptics(Engine& engine);
  ~Haptics() override;
  Haptics(const Haptics&) = delete;
  Haptics& operator=(const Haptics&) = delete;

  /// One light impact. Looks for a controller on every call, so one plugged in later is used.
  void LightImpact();
  /// Light impacts requested from this engine so far.
  int ImpactCount() const { return _impacts; }

 private:
  /// The open controller that can rumble, opening the first one found; nullptr if none.
  _SDL_GameController* Controller();

  Engine& _engine;
  bool _sdlTried = false;
  bool _sdlReady = false;
  _SDL_GameController* _controller = nullptr;
  int _impacts = 0;
};

}  // namespace sky

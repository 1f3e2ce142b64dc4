#pragma once
// The haptic-feedback stand-in: a light tap is a short rumble of the first connected game
// controller on the desktop, a vibration in a phone's browser, nothing headless; and a "haptic"
// trace event whether or not anything felt it. Main thread only.
#include <memory>

#include "platform/scene/Engine.h"

namespace sky {

class Haptics : public Service {
 public:
  /// Rumble of one light tap: motor strengths (0..65535) and length.
  static constexpr unsigned short kLightLow = 0x1800;
  static constexpr unsigned short kLightHigh = 0x3000;
  static constexpr unsigned kLightMs = 25;

  /// What makes a tap felt: one per platform (Haptics_sdl, Haptics_web) and one for headless
  /// runs (Haptics_null), which feels nothing so a run never depends on the devices attached.
  class Backend {
   public:
    virtual ~Backend() = default;
    /// One tap of the given motor strengths and length; true if a device felt it.
    virtual bool Tap(unsigned short low, unsigned short high, unsigned ms) = 0;
  };
  static std::unique_ptr<Backend> PlatformBackend();
  static std::unique_ptr<Backend> NullBackend();

  explicit Haptics(Engine& engine);
  ~Haptics() override;
  Haptics(const Haptics&) = delete;
  Haptics& operator=(const Haptics&) = delete;

  /// One light impact, through the backend for whether the engine is headless now (a play
  /// driver makes it windowed after the services are built).
  void LightImpact();
  /// Light impacts requested from this engine so far.
  int ImpactCount() const { return _impacts; }

 private:
  Engine& _engine;
  std::unique_ptr<Backend> _platform;
  std::unique_ptr<Backend> _null;
  int _impacts = 0;
};

}  // namespace sky

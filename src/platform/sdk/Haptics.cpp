/*
 * Counts each light tap, passes it to a backend made on first use, and traces whether a device
 * felt it.
 */
#include "platform/sdk/Haptics.h"

namespace sky {

Haptics::Haptics(Engine& engine) : _engine(engine) {}

Haptics::~Haptics() = default;

void Haptics::LightImpact() {
  ++_impacts;
  // A reference to the slot, so the backend made below is kept for later taps.
  std::unique_ptr<Backend>& backend = _engine.headless ? _null : _platform;
  if (!backend) backend = _engine.headless ? NullBackend() : PlatformBackend();
  const bool felt = backend->Tap(kLightLow, kLightHigh, kLightMs);
  _engine.trace.Emit("haptic", {{"style", "light"}, {"rumble", felt}});
}

}  // namespace sky

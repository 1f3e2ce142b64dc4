#include "platform/sdk/Haptics.h"

namespace sky {

Haptics::Haptics(Engine& engine) : _engine(engine) {}

Haptics::~Haptics() = default;

void Haptics::LightImpact() {
  ++_impacts;
  if (!_backend) _backend = _engine.headless ? NullBackend() : PlatformBackend();
  const bool felt = _backend->Tap(kLightLow, kLightHigh, kLightMs);
  _engine.trace.Emit("haptic", {{"style", "light"}, {"rumble", felt}});
}

}  // namespace sky

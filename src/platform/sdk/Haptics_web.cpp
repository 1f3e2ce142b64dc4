// Haptics in the browser: a short vibration where the phone's browser offers one
// (navigator.vibrate), and the "haptic" trace event either way.
#include <emscripten.h>

#include "platform/sdk/Haptics.h"

namespace sky {

Haptics::Haptics(Engine& engine) : _engine(engine) {}

Haptics::~Haptics() = default;

void Haptics::LightImpact() {
  ++_impacts;
  const bool felt = !_engine.headless && EM_ASM_INT({ return navigator.vibrate && navigator.vibrate($0) ? 1 : 0; },
                                                    static_cast<int>(kLightMs)) != 0;
  _engine.trace.Emit("haptic", {{"style", "light"}, {"rumble", felt}});
}

_SDL_GameController* Haptics::Controller() { return nullptr; }

}  // namespace sky

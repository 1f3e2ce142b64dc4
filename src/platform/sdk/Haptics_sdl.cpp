#include "platform/sdk/Haptics.h"

#include <SDL.h>

#include <string>

#include "platform/core/Log.h"

namespace sky {

Haptics::Haptics(Engine& engine) : _engine(engine) {}

Haptics::~Haptics() {
  if (_controller) SDL_GameControllerClose(_controller);
  // SDL counts subsystem users, so this releases only this engine's hold.
  if (_sdlReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Haptics::LightImpact() {
  ++_impacts;
  bool rumbled = false;
  if (SDL_GameController* pad = Controller())
    rumbled = SDL_GameControllerRumble(pad, kLightLow, kLightHigh, kLightMs) == 0;
  _engine.trace.Emit("haptic", {{"style", "light"}, {"rumble", rumbled}});
}

SDL_GameController* Haptics::Controller() {
  if (!_sdlTried) {
    _sdlTried = true;
    _sdlReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // No controller support is not an error for a game played by touch: taps are traced only.
    if (!_sdlReady) Log::Info(std::string("haptics: no game controller support: ") + SDL_GetError());
  }
  if (!_sdlReady) return nullptr;
  // Picks up devices plugged in or removed since the last look (the play loop may not pump
  // joystick events, and the sim never does).
  SDL_GameControllerUpdate();
  if (_controller && !SDL_GameControllerGetAttached(_controller)) {
    SDL_GameControllerClose(_controller);
    _controller = nullptr;
  }
  // The first controller that can rumble; others are closed again at once.
  for (int i = 0; !_controller && i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(i);
    if (pad && SDL_GameControllerHasRumble(pad)) {
      _controller = pad;
    } else if (pad) {
      SDL_GameControllerClose(pad);
    }
  }
  return _controller;
}

}  // namespace sky

// Haptics on the desktop: a short rumble of the first connected game controller that can.
#include <SDL.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/sdk/Haptics.h"

namespace sky {
namespace {

class SdlHaptics final : public Haptics::Backend {
 public:
  ~SdlHaptics() override {
    if (_controller) SDL_GameControllerClose(_controller);
    // SDL counts subsystem users, so this releases only this engine's hold.
    if (_sdlReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Looks for a controller on every tap, so one plugged in later is used.
  bool Tap(unsigned short low, unsigned short high, unsigned ms) override {
    SDL_GameController* pad = Controller();
    return pad && SDL_GameControllerRumble(pad, low, high, ms) == 0;
  }

 private:
  // The open controller that can rumble, opening the first one found; nullptr if none.
  SDL_GameController* Controller() {
    if (!_sdlTried) {
      _sdlTried = true;
      _sdlReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
      // No controller support is not an error for a game played by touch: taps are traced only.
      if (!_sdlReady) Log::Info(std::string("haptics: no game controller support: ") + SDL_GetError());
    }
    if (!_sdlReady) return nullptr;
    // Picks up devices plugged in or removed since the last look (the play loop may not pump
    // joystick events).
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

  bool _sdlTried = false;
  bool _sdlReady = false;
  SDL_GameController* _controller = nullptr;
};

}  // namespace

std::unique_ptr<Haptics::Backend> Haptics::PlatformBackend() { return std::make_unique<SdlHaptics>(); }

}  // namespace sky

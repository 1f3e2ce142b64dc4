// The play driver's desktop half: SDL's window, pointer, touch and key events, and the loop.
#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "platform/host/PlayDriver.h"

namespace sky {
namespace {

AppKey KeyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT:
      return AppKey::Left;
    case SDLK_RIGHT:
      return AppKey::Right;
    case SDLK_F11:
      return AppKey::Fullscreen;
    case SDLK_F12:
      return AppKey::Screenshot;
    case SDLK_ESCAPE:
      return AppKey::Escape;
    default:
      return AppKey::Other;
  }
}

// SDL's events as plain app events; false for events the game ignores.
bool Translate(const SDL_Event& e, AppEvent& out) {
  switch (e.type) {
    case SDL_QUIT:
      out.type = AppEventType::Quit;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as finger events; SDL's mouse copies of them would press twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? AppEventType::MouseDown : AppEventType::MouseUp;
      out.position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      out.type = AppEventType::MouseMove;
      out.position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      out.type = e.type == SDL_FINGERDOWN     ? AppEventType::FingerDown
                 : e.type == SDL_FINGERMOTION ? AppEventType::FingerMove
                                              : AppEventType::FingerUp;
      out.position = {e.tfinger.x, e.tfinger.y};
      out.id = static_cast<std::int64_t>(e.tfinger.fingerId);
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.type = e.type == SDL_KEYDOWN ? AppEventType::KeyDown : AppEventType::KeyUp;
      out.key = KeyOf(e.key.keysym.sym);
      out.repeat = e.key.repeat != 0;
      return true;
    case SDL_APP_WILLENTERBACKGROUND:
      out.type = AppEventType::Minimized;
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      out.type = AppEventType::Restored;
      return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.type = AppEventType::Quit;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.type = AppEventType::FocusLost;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.type = AppEventType::FocusGained;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          out.type = AppEventType::Minimized;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          out.type = AppEventType::Restored;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

}  // namespace

void PlayDriver::PollEvents(double frameEnd, float realDelta) {
  const Uint32 now = SDL_GetTicks();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
      UpdateGeometry();
    AppEvent app;
    if (!Translate(e, app)) continue;
    app.age = static_cast<float>(static_cast<Uint32>(now - e.common.timestamp)) / 1000.0f;
    // Closing is for the driver, not for a game step.
    if (app.type == AppEventType::Quit) {
      _input.Handle(app, _engine.input);
      continue;
    }
    _pending.push_back({frameEnd - std::clamp(app.age, 0.0f, std::max(realDelta, 0.0f)), app});
  }
}

std::int64_t PlayDriver::Run() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  std::int64_t frames = 0;
  for (;;) {
    const auto now = Clock::now();
    const float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    if (!Step(dt)) break;
    ++frames;
    if (_options.maxFrames > 0 && frames >= _options.maxFrames) break;
    // The game stands still in the background: sleep until an event comes (or a while has
    // passed, to draw a window that is still seen), instead of spinning at the display rate.
    if (_engine.InBackground()) SDL_WaitEventTimeout(nullptr, _window->IsMinimized() ? 500 : 100);
  }
  return frames;
}

}  // namespace sky

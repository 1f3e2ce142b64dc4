// Opening an address on the desktop: SDL starts the desktop's opener directly, with no shell.
#include <SDL.h>

#include "platform/device/UrlOpener.h"

namespace sky {

bool UrlOpener::OpenWithSystem(const std::string& url, std::string& why) {
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  why = SDL_GetError();
  return false;
}

}  // namespace sky

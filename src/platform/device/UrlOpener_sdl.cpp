// Opening an address on the desktop: SDL starts the desktop's opener directly, with no shell.
#include <SDL.h>

#include "platform/device/UrlOpener.h"

namespace sky {
namespace {

class SdlUrlOpener final : public UrlOpener::Backend {
 public:
  bool Open(const std::string& url, std::string& why) override {
    if (SDL_OpenURL(url.c_str()) == 0) return true;
    why = SDL_GetError();
    return false;
  }
};

}  // namespace

std::unique_ptr<UrlOpener::Backend> UrlOpener::PlatformBackend() { return std::make_unique<SdlUrlOpener>(); }

}  // namespace sky

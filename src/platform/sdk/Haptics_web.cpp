// Haptics in the browser: a short vibration where the phone's browser offers one
// (navigator.vibrate).
#include <emscripten.h>

#include "platform/sdk/Haptics.h"

namespace sky {
namespace {

class WebHaptics final : public Haptics::Backend {
 public:
  bool Tap(unsigned short, unsigned short, unsigned ms) override {
    return EM_ASM_INT({ return navigator.vibrate && navigator.vibrate($0) ? 1 : 0; }, static_cast<int>(ms)) != 0;
  }
};

}  // namespace

std::unique_ptr<Haptics::Backend> Haptics::PlatformBackend() { return std::make_unique<WebHaptics>(); }

}  // namespace sky

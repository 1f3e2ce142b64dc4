// Haptics for headless runs and tests: nothing is felt; Haptics still counts and traces taps.
#include "platform/sdk/Haptics.h"

namespace sky {
namespace {

class NullHaptics final : public Haptics::Backend {
 public:
  bool Tap(unsigned short, unsigned short, unsigned) override { return false; }
};

}  // namespace

std::unique_ptr<Haptics::Backend> Haptics::NullBackend() { return std::make_unique<NullHaptics>(); }

}  // namespace sky

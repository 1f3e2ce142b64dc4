// Opening addresses headless: nothing is opened; the request counts as handed on, and
// UrlOpener traces it.
#include "platform/device/UrlOpener.h"

namespace sky {
namespace {

class NullUrlOpener final : public UrlOpener::Backend {
 public:
  bool Open(const std::string&, std::string&) override { return true; }
};

}  // namespace

std::unique_ptr<UrlOpener::Backend> UrlOpener::NullBackend() { return std::make_unique<NullUrlOpener>(); }

}  // namespace sky

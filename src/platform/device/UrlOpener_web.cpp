// Opening an address in the browser: a new tab, with no access back to the game's page.
#include <emscripten.h>

#include "platform/device/UrlOpener.h"

namespace sky {
namespace {

class WebUrlOpener final : public UrlOpener::Backend {
 public:
  bool Open(const std::string& url, std::string&) override {
    const int opened =
        EM_ASM_INT({ return window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer') ? 1 : 0; }, url.c_str());
    // With noopener the browser returns null even when the tab opened; a blocked pop-up shows no tab.
    (void)opened;
    return true;
  }
  // The game's pages are served beside index.html: the name is an address relative to the page.
  bool OpenDocument(const std::string&, const std::string& name, std::string& why) override { return Open(name, why); }
};

}  // namespace

std::unique_ptr<UrlOpener::Backend> UrlOpener::PlatformBackend() { return std::make_unique<WebUrlOpener>(); }

}  // namespace sky

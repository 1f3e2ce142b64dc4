// Opening an address in the browser: a new tab, with no access back to the game's page.
#include <emscripten.h>

#include "platform/device/UrlOpener.h"

namespace sky {

bool UrlOpener::OpenWithSystem(const std::string& url, std::string& why) {
  const int opened =
      EM_ASM_INT({ return window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer') ? 1 : 0; }, url.c_str());
  // With noopener the browser returns null even when the tab opened; a blocked pop-up shows no tab.
  (void)opened;
  (void)why;
  return true;
}

}  // namespace sky

#pragma once
// Opening a web address in the system browser (on the desktop SDL's open-URL, which starts the
// desktop's opener directly, with no shell; in the browser a new tab). Only http and https addresses are opened;
// anything else is refused with a warning. The headless driver opens nothing and records the request in the trace.
#include <string>
#include <string_view>

#include "platform/scene/Engine.h"

namespace sky {

class UrlOpener : public Service {
 public:
  /// The longest address accepted.
  static constexpr std::size_t kMaxLength = 2048;

  explicit UrlOpener(Engine& engine) : _engine(engine) {}

  /// Opens `url` if it is a web address (see IsWebUrl); returns whether it was handed to the
  /// system (headless: whether it would have been). Refusals and failures are logged.
  bool Open(std::string_view url);
  /// Addresses opened (or, headless, accepted) so far.
  int OpenedCount() const { return _opened; }

  /// "http://" or "https://" (any letter case) followed by a host, at most kMaxLength bytes of
  /// printable ASCII with no spaces: nothing that another program could read as an option or
  /// that a terminal could take as control characters.
  static bool IsWebUrl(std::string_view url);

 private:
  /// The platform's half: hands an address already checked by IsWebUrl to the system; false
  /// with a one-line reason in `why` if it refused.
  static bool OpenWithSystem(const std::string& url, std::string& why);

  Engine& _engine;
  int _opened = 0;
};

}  // namespace sky

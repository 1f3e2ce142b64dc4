#pragma once
// Opening a web address in the system browser (on the desktop SDL's open-URL, which starts the
// desktop's opener directly, with no shell; in the browser a new tab). Only http and https
// addresses are opened, and the game's own pages ("file:legal/NAME.html", installed in the data
// dir's legal folder: on the desktop the installed file, in the browser the page served beside
// the game's); anything else is refused with a warning. The headless driver opens nothing and
// records the request in the trace.
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/Engine.h"

namespace sky {

class UrlOpener : public Service {
 public:
  /// The longest address accepted.
  static constexpr std::size_t kMaxLength = 2048;

  /// Hands an address already checked by IsWebUrl on: one per platform (UrlOpener_sdl,
  /// UrlOpener_web) and one for headless runs (UrlOpener_null), which opens nothing.
  class Backend {
   public:
    virtual ~Backend() = default;
    /// True if the address was handed to the system; false with a one-line reason in `why`.
    virtual bool Open(const std::string& url, std::string& why) = 0;
    /// Opens a page the game ships: `path` is the installed file (checked to be inside the data
    /// dir), `name` its name relative to the data dir. By default the file's file:// address.
    virtual bool OpenDocument(const std::string& path, const std::string& name, std::string& why);
  };
  static std::unique_ptr<Backend> PlatformBackend();
  static std::unique_ptr<Backend> NullBackend();

  explicit UrlOpener(Engine& engine);
  ~UrlOpener() override;

  /// Opens `url` if it is a web address (see IsWebUrl) or a page the game ships
  /// (ResolveGameDocument); returns whether it was handed to the system (headless: whether it
  /// would have been). Refusals and failures are logged.
  bool Open(std::string_view url);
  /// Replaces the backend of windowed runs (tests of what a click hands to the system).
  void UsePlatformBackend(std::unique_ptr<Backend> backend) { _platform = std::move(backend); }
  /// Addresses opened (or, headless, accepted) so far.
  int OpenedCount() const { return _opened; }

  /// "http://" or "https://" (any letter case) followed by a host, at most kMaxLength bytes of
  /// printable ASCII with no spaces: nothing that another program could read as an option or
  /// that a terminal could take as control characters.
  static bool IsWebUrl(std::string_view url);
  /// The file:// address of an absolute path, every byte but unreserved ones and '/' escaped.
  static std::string FileUrl(std::string_view path);

 private:
  /// The backend for the engine as it is now (a play driver makes it windowed after the
  /// services are built).
  Backend& Current();

  Engine& _engine;
  std::unique_ptr<Backend> _platform;
  std::unique_ptr<Backend> _null;
  int _opened = 0;
};

}  // namespace sky

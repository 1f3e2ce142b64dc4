/*
 * Decides whether an address may be opened, hands it to a backend and records the outcome. Open
 * first tries the address as one of the game's own pages, which must resolve to an installed file,
 * and otherwise requires IsWebUrl to accept it. Both paths go through Current, which picks the
 * headless or the platform backend, and both end in a trace event, refused or not.
 */
#include "platform/device/UrlOpener.h"

#include <string>

#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"

namespace sky {
namespace {

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The address as it may appear in a log line: short, and with anything unprintable masked.
std::string Printable(std::string_view url) {
  std::string out;
  // A space is masked too, as are bytes from 0x80 up, whether char is signed or not.
  for (char c : url.substr(0, 120)) out.push_back(c > 0x20 && c < 0x7f ? c : '?');
  if (url.size() > 120) out += "...";
  return out;
}

}  // namespace

bool UrlOpener::IsWebUrl(std::string_view url) {
  if (url.empty() || url.size() > kMaxLength) return false;
  for (char c : url)
    if (c <= 0x20 || c >= 0x7f) return false;  // also rejects bytes >= 0x80 (char may be signed)
  std::string_view rest;
  if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else if (StartsWithNoCase(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  // Without a path, query or fragment this is npos, and substr then takes all of the rest.
  const std::size_t hostEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, hostEnd);
  // A host is needed; "user@" alone or a bare port is not one.
  const std::size_t at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return !host.empty() && host[0] != ':';
}

std::string UrlOpener::FileUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path) {
    // Unsigned, so that a byte from 0x80 up gives a valid index into kHex below.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool UrlOpener::Backend::OpenDocument(const std::string& path, const std::string&, std::string& why) {
  return Open(FileUrl(path), why);
}

UrlOpener::UrlOpener(Engine& engine) : _engine(engine) {}

UrlOpener::~UrlOpener() = default;

UrlOpener::Backend& UrlOpener::Current() {
  // Chosen on every call because headless can change after construction. Each mode has its own
  // slot, built on first use, so a backend set through UsePlatformBackend is kept and not
  // replaced.
  std::unique_ptr<Backend>& backend = _engine.headless ? _null : _platform;
  if (!backend) backend = _engine.headless ? NullBackend() : PlatformBackend();
  return *backend;
}

bool UrlOpener::Open(std::string_view url) {
  // Tested before IsWebUrl, which would refuse a "file:" address.
  if (IsGameDocumentLink(url)) {
    std::string why;
    const std::string path = ResolveGameDocument(_engine.dataDir, url, why);
    // An empty path means the link was refused, with the reason in `why`.
    bool opened = !path.empty();
    if (!opened) {
      Log::Warning("OpenUrl: refused \"" + Printable(url) + "\": " + why);
    } else if (!Current().OpenDocument(path, std::string(GameDocumentName(url)), why)) {
      Log::Warning("OpenUrl: the system could not open " + path + ": " + why);
      opened = false;
    }
    if (opened) ++_opened;
    _engine.trace.Emit("open_url", {{"url", std::string(url)}, {"opened", opened}});
    return opened;
  }
  if (!IsWebUrl(url)) {
    Log::Warning("OpenUrl: refused \"" + Printable(url) +
                 "\": only http and https addresses and the game's own pages are opened");
    // This address failed the check and may hold anything, so the trace gets the masked, shortened
    // form.
    _engine.trace.Emit("open_url", {{"url", Printable(url)}, {"opened", false}});
    return false;
  }
  bool opened = true;
  std::string why;
  if (!Current().Open(std::string(url), why)) {
    Log::Warning("OpenUrl: the system could not open \"" + Printable(url) + "\": " + why);
    opened = false;
  }
  // Refusals and backend failures aren't counted; headless requests are, since the null backend
  // reports success.
  if (opened) ++_opened;
  _engine.trace.Emit("open_url", {{"url", std::string(url)}, {"opened", opened}});
  return opened;
}

}  // namespace sky

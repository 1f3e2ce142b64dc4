/*
 * Answers questions about URLs by plain text search, without parsing them in full: which scheme
 * they name and which part of them a log line may show.
 */
#include "platform/sdk/http/HttpRequest.h"

#include <cctype>

namespace sky {
namespace {

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool HttpSchemeAllowed(std::string_view url, bool allowFile) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  return IEquals(scheme, "http") || IEquals(scheme, "https") || (allowFile && IEquals(scheme, "file"));
}

std::string LoggableUrl(std::string_view url) {
  const auto schemeEnd = url.find("://");
  std::string_view scheme, rest = url;
  if (schemeEnd != std::string_view::npos) {
    scheme = url.substr(0, schemeEnd + 3);
    rest = url.substr(schemeEnd + 3);
  }
  // Cut first, so that an '@' or '/' inside the query is not taken for the end of the user info or
  // host.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const auto slash = rest.find('/');
  const auto at = rest.substr(0, slash).rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  return std::string(scheme) + std::string(rest);
}

bool IsFileUrl(std::string_view url) { return url.size() >= 7 && IEquals(url.substr(0, 7), "file://"); }

}  // namespace sky

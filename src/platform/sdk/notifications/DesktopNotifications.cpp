/*
 * Escapes text in one pass over the source, so an ampersand it has just written is not escaped
 * again.
 */
#include "platform/sdk/notifications/DesktopNotifications.h"

namespace sky {

std::string EscapeNotificationMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace sky

/*
 * Turns arbitrary bytes into one readable line. Escape walks the text, copies printable ASCII and
 * the whole sequences that Utf8Length accepts, and writes each other byte as an escape. The two
 * public functions share it and differ only in quoting.
 */
#include "platform/core/Printable.h"

#include <cstdint>
#include <cstdio>

namespace sky {
namespace {

// The length of the well-formed, printable UTF-8 sequence at `s[i]` of more than one byte, or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // C0 and C1 could only begin overlong two-byte forms, so they are refused as lead bytes.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Six bits come from each following byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates, past U+10FFFF, and the C1 controls are not shown raw.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
      (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
    return 0;
  return n;
}

std::string Escape(std::string_view text, bool quoted) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (quoted && (c == '\\' || c == '"')) out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A refused sequence costs one byte, and the scan resumes at the next: E2 82 41 gives
    // \xE2\x82A.
    if (const std::size_t n = c >= 0x80 ? Utf8Length(text, i) : 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        // Backslash, x, two hex digits and the terminator fill it exactly.
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
      }
    }
    ++i;
  }
  return out;
}

}  // namespace

std::string EscapeUnprintable(std::string_view text) { return Escape(text, false); }

std::string QuoteForMessage(std::string_view text) { return "\"" + Escape(text, true) + "\""; }

}  // namespace sky

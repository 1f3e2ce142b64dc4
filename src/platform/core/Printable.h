#pragma once
// Text from outside (file contents, names, remote values) shown in a message: bytes that are not
// printable UTF-8 (control bytes, NUL, broken sequences) are written as escapes, so a message is
// one readable line and a terminal never receives raw control bytes.
#include <string>
#include <string_view>

namespace sky {

/// `text` with \n, \r, \t and \xNN for every byte that is not printable UTF-8.
std::string EscapeUnprintable(std::string_view text);
/// The same in double quotes, with \" and \\ for a quote and a backslash: "30s", "a\x00b".
std::string QuoteForMessage(std::string_view text);

}  // namespace sky

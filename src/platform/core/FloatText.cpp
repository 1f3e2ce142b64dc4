/*
 * Converts floats with charconv where the library has it, and otherwise searches for the shortest
 * stream output that parses back equal. The portable writer relies on the portable reader for that
 * check.
 */
#include "platform/core/FloatText.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace sky {

// libc++ declares the floating-point overloads deleted until it has them.
#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
#define SKY_FLOAT_CHARCONV 0
#else
#define SKY_FLOAT_CHARCONV 1
#endif

namespace detail {

std::string FloatToTextPortable(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string text;
  // Nine significant digits tell any two floats apart, so the search can end there; 0.5 stops at
  // one digit, since "0.5" reads back equal.
  for (int digits = 1; digits <= 9; ++digits) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(digits);
    out << value;
    text = out.str();
    float back = 0;
    if (TextToFloatPortable(text, back) && back == value) break;
  }
  return text;
}

bool TextToFloatPortable(std::string_view text, float& value) {
  // Streams skip leading whitespace and accept a plus sign, which from_chars does not, so both are
  // turned away here to keep the two readers alike.
  if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  std::istringstream in{std::string(text)};
  in.imbue(std::locale::classic());
  float v = 0;
  in >> v;
  // Peeking for the end rejects trailing text: "1.5 2" reads 1.5 and then finds the space.
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) return false;
  value = v;
  return true;
}

}  // namespace detail

std::string FloatToText(float value) {
#if SKY_FLOAT_CHARCONV
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "0";
#else
  return detail::FloatToTextPortable(value);
#endif
}

bool TextToFloat(std::string_view text, float& value) {
#if SKY_FLOAT_CHARCONV
  float v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  value = v;
  return true;
#else
  return detail::TextToFloatPortable(text, value);
#endif
}

}  // namespace sky

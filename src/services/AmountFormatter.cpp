#include "services/AmountFormatter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <locale>
#include <utility>

namespace sky {
namespace {

// to_chars always writes a point; the text shows the decimal separator of the current locale.
std::string Localised(std::string s) {
  const char point = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
  if (point != '.')
    for (char& c : s)
      if (c == '.') c = point;
  return s;
}

// One digit after the separator, halves away from zero.
std::string Fixed1(double v) {
  const double rounded = std::round(v * 10.0) / 10.0;
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), rounded, std::chars_format::fixed, 1);
  if (ec != std::errc()) return "0.0";
  std::string s(buf.data(), end);
  if (s == "-0.0") s = "0.0";
  return Localised(std::move(s));
}

std::string General(float v) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  if (ec != std::errc()) return "0";
  return Localised(std::string(buf.data(), end));
}

}  // namespace

std::string AmountFormatter::LargeAmountString(float amount, bool /*uppercase*/) {
  static constexpr const char* kSuffixes[] = {"k", "m", "g", "t", "p"};
  float magnitude = std::fabs(amount);
  if (magnitude < 10000.0f) return General(amount);
  float signedAmount = amount;
  for (const char* suffix : kSuffixes) {
    magnitude /= 1000.0f;
    signedAmount /= 1000.0f;
    if (magnitude < 1000.0f) return Fixed1(signedAmount) + suffix;
  }
  return Fixed1(static_cast<double>(amount) / 1e15) + "p";
}

}  // namespace sky

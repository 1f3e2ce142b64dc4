#include "services/AmountFormatter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sky {
namespace {

#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION)
// One digit after the point, halves away from zero; to_chars ignores the process locale.
std::string Fixed1(double v) {
  const double rounded = std::round(v * 10.0) / 10.0;
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), rounded, std::chars_format::fixed, 1);
  if (ec != std::errc()) return "0.0";
  std::string s(buf.data(), end);
  if (s == "-0.0") s = "0.0";
  return s;
}

std::string General(float v) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  if (ec != std::errc()) return "0";
  return std::string(buf.data(), end);
}
#else
// A library without floating-point to_chars: printf, with the point put back whatever the
// locale, and the shortest digits that read back as the same float.
std::string WithPoint(std::string s) {
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

std::string Fixed1(double v) {
  const double rounded = std::round(v * 10.0) / 10.0;
  std::array<char, 64> buf{};
  std::snprintf(buf.data(), buf.size(), "%.1f", rounded);
  std::string s = WithPoint(buf.data());
  if (s == "-0.0") s = "0.0";
  return s;
}

std::string General(float v) {
  std::array<char, 64> buf{};
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf.data(), buf.size(), "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buf.data(), nullptr) == v) break;
  }
  return WithPoint(buf.data());
}
#endif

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

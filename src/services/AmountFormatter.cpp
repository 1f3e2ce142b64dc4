#include "services/AmountFormatter.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace sky {
namespace {

// Every digit is worked out here from integers, with no printf and no floating-point to_chars:
// those print "1e+01" or a decimal comma on some platforms (the browser toolchain's library
// among them), and a coin counter must read the same everywhere.

// The decimal digits of a whole, non-negative number held in a double (exact: every double
// of that size is an integer, and fmod by 10 has no rounding error).
std::string WholeDigits(double whole) {
  if (whole < 1.0) return "0";
  std::string reversed;
  while (whole >= 1.0) {
    const double digit = std::fmod(whole, 10.0);
    reversed.push_back(static_cast<char>('0' + static_cast<int>(digit)));
    whole = (whole - digit) / 10.0;
  }
  return {reversed.rbegin(), reversed.rend()};
}

std::string Signed(bool negative, const std::string& digits) { return negative ? "-" + digits : digits; }

// One digit after the point, rounded to the nearest tenth with halves away from zero.
std::string Fixed1(double v) {
  const double tenths = std::round(std::fabs(v) * 10.0);
  const double whole = std::floor(tenths / 10.0);
  const int tenth = static_cast<int>(tenths - whole * 10.0);
  // A value that rounds to zero has no sign to show.
  return Signed(v < 0 && tenths > 0, WholeDigits(whole) + "." + static_cast<char>('0' + tenth));
}

// Below 10000: plain digits for a whole amount; otherwise the fewest decimals (up to 6) that
// read back as the same float, which no caller of the wallet passes.
std::string General(float v) {
  const double magnitude = std::fabs(static_cast<double>(v));
  for (int decimals = 0; decimals <= 6; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::round(magnitude * scale);
    if (decimals < 6 && static_cast<float>(scaled / scale) != static_cast<float>(magnitude)) continue;
    if (scaled == 0) return "0";
    std::string digits = WholeDigits(scaled);
    if (decimals > 0) {
      if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
      // One char at an iterator: GCC 12 takes the index form for an overlapping copy (-Wrestrict).
      digits.insert(digits.end() - decimals, '.');
      while (digits.back() == '0') digits.pop_back();
      if (digits.back() == '.') digits.pop_back();
    }
    return Signed(v < 0, digits);
  }
  return "0";
}

}  // namespace

std::string AmountFormatter::LargeAmountString(float amount, bool /*uppercase*/) {
  static constexpr const char* kSuffixes[] = {"k", "m", "g", "t", "p"};
  // Not an amount at all; the wallet's integers never get here.
  if (std::isnan(amount)) return "0";
  if (std::isinf(amount)) return amount < 0 ? "-inf" : "inf";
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

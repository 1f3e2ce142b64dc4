#pragma once
// Short text for large amounts: 9999, 10.0k, 1.2m ... with a point as separator in every locale.
#include <string>

namespace sky {

class AmountFormatter {
 public:
  /// Below 10000 the plain number; above, one decimal and a suffix from k, m, g, t, p.
  /// `uppercase` is accepted for callers but the suffixes are always lower case.
  static std::string LargeAmountString(float amount, bool uppercase);
};

}  // namespace sky

// The coin counter's formatter as the browser build compiles it (its C++ library, its flags), run
// under node by `make web-test`: every amount of the native tests' table must read the same.
#include <cstdio>
#include <string>

#include "services/AmountFormatter.h"
#include "services/AmountFormatterCases.h"

int main() {
  int failures = 0;
  for (const sky::AmountCase& c : sky::kAmountCases) {
    const std::string got = sky::AmountFormatter::LargeAmountString(c.amount, false);
    if (got != c.text) {
      std::printf("amount formatter (browser build): %.9g reads \"%s\", wanted \"%s\"\n", static_cast<double>(c.amount),
                  got.c_str(), c.text);
      ++failures;
    }
  }
  std::printf("amount formatter (browser build): %d of %zu amounts as on the desktop\n",
              static_cast<int>(sizeof(sky::kAmountCases) / sizeof(sky::kAmountCases[0])) - failures,
              sizeof(sky::kAmountCases) / sizeof(sky::kAmountCases[0]));
  return failures == 0 ? 0 : 1;
}

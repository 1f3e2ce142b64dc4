#include <gtest/gtest.h>

#include "services/AmountFormatter.h"

namespace sky {
namespace {

TEST(AmountFormatter, LargeAmountString) {
  struct Case {
    float amount;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},          {9999, "9999"},        {-9999, "-9999"},   {10000, "10.0k"},
      {12345, "12.3k"},  {10250, "10.3k"},      {99999, "100.0k"},  {999999, "1000.0k"},
      {1000000, "1.0m"}, {1234567, "1.2m"},     {2147483647.0f, "2.1g"}, {-12345, "-12.3k"},
      {1e18f, "1000.0p"}, {3e21f, "3000000.0p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountFormatter::LargeAmountString(c.amount, false), c.text) << c.amount;
    EXPECT_EQ(AmountFormatter::LargeAmountString(c.amount, true), c.text) << c.amount << " uppercase";
  }
}

}  // namespace
}  // namespace sky

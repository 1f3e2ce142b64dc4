#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "services/AmountFormatter.h"
#include "services/AmountFormatterCases.h"

namespace sky {
namespace {

TEST(AmountFormatter, LargeAmountString) {
  for (const AmountCase& c : kAmountCases) {
    EXPECT_EQ(AmountFormatter::LargeAmountString(c.amount, false), c.text) << c.amount;
    EXPECT_EQ(AmountFormatter::LargeAmountString(c.amount, true), c.text) << c.amount << " uppercase";
  }
}

// A process locale with a decimal comma must not leak into the text.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(AmountFormatter, UsesAPointWhateverTheProcessLocale) {
  // The locale owns the facet and deletes it with its last copy.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Copied into a string because later setlocale calls may overwrite the returned buffer.
  const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
  // Where the machine has a comma locale installed, C formatting switches too.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  // EXPECT rather than ASSERT, so a failure still reaches the lines that restore both process-wide
  // locales.
  EXPECT_EQ(AmountFormatter::LargeAmountString(12345, false), "12.3k");
  EXPECT_EQ(AmountFormatter::LargeAmountString(-1234567, false), "-1.2m");
  EXPECT_EQ(AmountFormatter::LargeAmountString(9999, false), "9999");
  std::setlocale(LC_NUMERIC, previousC.c_str());
  std::locale::global(previous);
}

}  // namespace
}  // namespace sky

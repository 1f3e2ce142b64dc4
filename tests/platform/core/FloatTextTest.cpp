#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/core/FloatText.h"

namespace sky {
namespace {

// The library's to_chars half and the stream half the browser build uses: each one's text reads
// back to the same float through either half (replays move between the builds), whatever the
// process locale.
TEST(FloatText, EitherHalfReadsWhatTheOtherWrote) {
  const float cases[] = {0.0f,   -0.0f,       1.0f,       0.1f,  -2.5f,   390.0f,
                         844.5f, 1.0f / 3.0f, 123456.79f, 1e-7f, 3.4e38f, std::numeric_limits<float>::denorm_min()};
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // A comma locale when the machine has one; the C locale otherwise.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (float v : cases) {
    SCOPED_TRACE(v);
    for (const std::string& text : {FloatToText(v), detail::FloatToTextPortable(v)}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(text.find(','), std::string::npos);
      EXPECT_LE(text.size(), 15u);
      float back = 42, portableBack = 42;
      ASSERT_TRUE(TextToFloat(text, back));
      ASSERT_TRUE(detail::TextToFloatPortable(text, portableBack));
      EXPECT_EQ(back, v);
      EXPECT_EQ(portableBack, v);
      EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FloatText, RefusesAnythingButAWholeNumber) {
  for (const char* bad : {"", "abc", "1.5x", " 1", "1 ", "+1", "1,5", "."}) {
    SCOPED_TRACE(bad);
    float v = 7, p = 7;
    EXPECT_FALSE(TextToFloat(bad, v));
    EXPECT_FALSE(detail::TextToFloatPortable(bad, p));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(p, 7);
  }
}

}  // namespace
}  // namespace sky

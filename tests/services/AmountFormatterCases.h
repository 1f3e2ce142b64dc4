#pragma once
// What the coin counter reads for each amount: the native tests and the browser toolchain's check
// (tests/wasm) go through this one table, so both builds are held to the same text.

namespace sky {

struct AmountCase {
  float amount;
  const char* text;
};

inline constexpr AmountCase kAmountCases[] = {
    {0, "0"},
    {9999, "9999"},
    {-9999, "-9999"},
    {10000, "10.0k"},
    {12345, "12.3k"},
    {10250, "10.3k"},
    {99999, "100.0k"},
    {999999, "1000.0k"},
    {1000000, "1.0m"},
    {1234567, "1.2m"},
    {2147483647.0f, "2.1g"},
    {-12345, "-12.3k"},
    {1e18f, "1000.0p"},
    {3e21f, "3000000.0p"},
    // Round numbers that a shortest-digits printf writes in exponent form.
    {10, "10"},
    {1600, "1600"},
    {100, "100"},
    {-10, "-10"},
    {1, "1"},
    {-0.0f, "0"},
    {1e7f, "10.0m"},
    {-1e15f, "-1.0p"},
    {-49.0f, "-49"},
    {-10000.0f, "-10.0k"},
    {-49.9f, "-49.9"},
    {12.5f, "12.5"},
    {0.25f, "0.25"},
    {-0.04f, "-0.04"},
    {999950, "1000.0k"},
    {-999949, "-999.9k"},
};

}  // namespace sky

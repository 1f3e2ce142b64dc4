#pragma once
// Random draws that give the same numbers from the same engine with every standard library. The
// standard fixes the engines' output but not how a distribution turns it into numbers, and the
// browser build's library does it differently from the desktop's: a seeded level would play
// another game in the page. These draw exactly as the desktop's library does (GCC's), so the
// seeded runs recorded on the desktop stay as they are, and the page plays them the same way.
#include <cmath>
#include <cstdint>
#include <random>

namespace sky::draw {

/// A number in [0, 1) from one draw: what uniform_real_distribution<float> starts from.
inline float Canonical(std::mt19937& g) {
  const float sum = static_cast<float>(g() - std::mt19937::min());
  const float r = sum / 4294967296.0f;
  return r >= 1.0f ? std::nextafter(1.0f, 0.0f) : r;
}

/// A number in [0, 1) from two draws, as a double distribution starts from.
inline double CanonicalDouble(std::mt19937& g) {
  double sum = static_cast<double>(g() - std::mt19937::min());
  sum += static_cast<double>(g() - std::mt19937::min()) * 4294967296.0;
  const double r = sum / 18446744073709551616.0;
  return r >= 1.0 ? std::nextafter(1.0, 0.0) : r;
}

/// Uniform in [a, b).
inline float Uniform(std::mt19937& g, float a, float b) { return Canonical(g) * (b - a) + a; }

/// Uniform in [a, b], both included (b - a below 2^32 - 1), by Lemire's nearly divisionless way.
inline int UniformInt(std::mt19937& g, int a, int b) {
  const std::uint32_t range = static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) + 1u;
  std::uint64_t product = static_cast<std::uint64_t>(g()) * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t threshold = (0u - range) % range;
    while (low < threshold) {
      product = static_cast<std::uint64_t>(g()) * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(static_cast<std::uint32_t>(product >> 32) + static_cast<std::uint32_t>(a));
}

/// Normal with `mean` and `stddev`: the first number of a fresh distribution (the polar method).
inline float Normal(std::mt19937& g, float mean, float stddev) {
  float x = 0, y = 0, r2 = 0;
  do {
    x = static_cast<float>(2.0f * Canonical(g) - 1.0);
    y = static_cast<float>(2.0f * Canonical(g) - 1.0);
    r2 = x * x + y * y;
  } while (r2 > 1.0f || r2 == 0.0f);
  const float mult = std::sqrt(-2 * std::log(r2) / r2);
  const float z = y * mult;
  return z * stddev + mean;
}

/// True with chance `p`.
inline bool Chance(std::mt19937& g, double p) { return CanonicalDouble(g) < p; }

}  // namespace sky::draw

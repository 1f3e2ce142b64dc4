#include <gtest/gtest.h>

#include <random>

#include "platform/core/Random.h"

namespace sky {
namespace {

// On the desktop the draws are the standard library's own, number for number (so seeded runs
// play as before); the browser build, whose library draws differently, then gets these numbers.
TEST(Random, DrawsAreTheDesktopLibrarysOwn) {
  for (unsigned seed : {1u, 7u, 12345u}) {
    std::mt19937 ours(seed), theirs(seed);
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(draw::Uniform(ours, 0.0f, 1.0f), std::uniform_real_distribution<float>(0.0f, 1.0f)(theirs));
      ASSERT_EQ(draw::UniformInt(ours, 2, 8), std::uniform_int_distribution<int>(2, 8)(theirs));
      ASSERT_EQ(draw::UniformInt(ours, -2, 1), std::uniform_int_distribution<int>(-2, 1)(theirs));
      // A range that does not divide 2^32 evenly takes the rejection path now and then.
      ASSERT_EQ(draw::UniformInt(ours, 0, 1'000'000'006), std::uniform_int_distribution<int>(0, 1'000'000'006)(theirs));
      ASSERT_EQ(draw::Normal(ours, 0.0f, 0.05f), std::normal_distribution<float>(0.0f, 0.05f)(theirs));
      ASSERT_EQ(draw::Chance(ours, 0.5), std::bernoulli_distribution(0.5)(theirs));
      ASSERT_EQ(ours, theirs) << "seed " << seed << ", round " << i;
    }
  }
}

}  // namespace
}  // namespace sky

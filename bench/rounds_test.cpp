/*
 * Checks spread and met on small hand-worked values. The figures are filled by position, so they
 * depend on the order of Figure's fields.
 */
#include "rounds.hpp"

#include <gtest/gtest.h>

namespace bench {
namespace {

// The inputs are unsorted on purpose of the check: 4, 1, 3, 10 sorts to 1, 3, 4, 10, whose median
// is 3.5.
TEST(Spread, TakesTheMiddleValueOrHalfwayBetweenTheTwoMiddleOnes) {
  struct Case {
    std::vector<double> values;
    double median, min, max;
  };
  const Case cases[] = {
      {{5}, 5, 5, 5},
      {{3, 1}, 2, 1, 3},
      {{2, 9, 4}, 4, 2, 9},
      {{4, 1, 3, 10}, 3.5, 1, 10},
  };
  for (const Case& c : cases) {
    const Spread s = spread(c.values);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
  }
}

TEST(Met, JudgesTheMedianRatioOfTheRoundsAboveOneAsWorse) {
  // Two rounds: ratios 1.00 and 1.20 for a time, median 1.10.
  Figure time{"bridge", "p50", "ms", "echo", false, 1.10, std::nullopt, {1.0, 1.2}, {1.0, 1.0}};
  // A median equal to the target still meets it.
  EXPECT_EQ(met(time), true);
  time.max_ratio = 1.09;
  EXPECT_EQ(met(time), false);
  // For a rate, the floor's over ours: 100 against 80 calls/s is 1.25.
  const Figure rate{"bridge", "64", "calls/s", "echo", true, 1.10, std::nullopt, {80}, {100}};
  EXPECT_EQ(met(rate), false);
  // A floor alone sets no target, so there is no verdict.
  const Figure none{"bridge", "greet", "ms", "echo", false, std::nullopt, std::nullopt, {1}, {1}};
  EXPECT_EQ(met(none), std::nullopt);
}

}  // namespace
}  // namespace bench

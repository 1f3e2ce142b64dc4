// The bot's window scan: the plain and the wide form give exactly what a scan of each window one
// offset after another gives, the first best on ties, on rows like the plan's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tools/PlanScan.h"

namespace sky {
namespace {

struct Row {
  std::vector<float> padded, penalty, shift;
  int groups = 0, offsets = 0;
};

// `groups` groups of four cells, a window of 2 * step + 1, padded with -inf at both ends as the
// plan pads its rows; values come in steps of `grain`, so neighbours tie often.
Row MakeRow(std::mt19937& random, int groups, int step, float grain, float scale) {
  Row row;
  row.groups = groups;
  row.offsets = 2 * step + 1;
  const float inf = std::numeric_limits<float>::infinity();
  row.padded.assign(static_cast<std::size_t>(4 * groups + 2 * step), -inf);
  std::uniform_int_distribution<int> level(-20, 20);
  std::bernoulli_distribution hole(0.1);
  // The last few cells of the last group stay -inf, as a row narrower than its groups does.
  const int cells = 4 * groups - static_cast<int>(random() % 4);
  for (int i = 0; i < cells; ++i)
    row.padded[static_cast<std::size_t>(step + i)] =
        hole(random) ? -inf : scale * grain * static_cast<float>(level(random));
  const float cost = 0.002f * (1.0f + 0.1f * static_cast<float>(random() % 60));
  for (int d = -step; d <= step; ++d) {
    row.penalty.push_back(cost * static_cast<float>(std::abs(d)));
    row.shift.push_back(static_cast<float>(d));
  }
  return row;
}

void Reference(const Row& row, std::vector<float>& best, std::vector<float>& cell) {
  for (int i = 0; i < 4 * row.groups; ++i) {
    float b = -1e30f, shift = 0;
    for (int o = 0; o < row.offsets; ++o) {
      const float v = row.padded[static_cast<std::size_t>(i + o)] - row.penalty[static_cast<std::size_t>(o)];
      if (v > b) {
        b = v;
        shift = row.shift[static_cast<std::size_t>(o)];
      }
    }
    best[static_cast<std::size_t>(i)] = b;
    cell[static_cast<std::size_t>(i)] = static_cast<float>(i) + shift;
  }
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(PlanScanTest, BothFormsMatchAScanOfEachWindow) {
  struct Case {
    int groups, step;
    float grain, scale;
  };
  // Widths below, at and past the wide form's blocks of 32 and 8 cells, with a tail of four;
  // steps of 1 to the largest; near-ties a penalty decides, exact ties, and values so large
  // that subtracting a penalty changes nothing.
  const Case cases[] = {{1, 1, 0.01f, 1},  {2, 6, 0.002f, 1}, {3, 3, 0.5f, 1},     {8, 6, 0.001f, 1},
                        {9, 16, 0.01f, 1}, {21, 5, 0.1f, 1},  {33, 6, 1.0f, 1e5f}, {41, 2, 0.004f, 100}};
  std::mt19937 random(7);
  for (const Case& c : cases)
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(testing::Message() << "groups " << c.groups << " step " << c.step << " round " << round);
      const Row row = MakeRow(random, c.groups, c.step, c.grain, c.scale);
      const std::size_t width = static_cast<std::size_t>(4 * c.groups);
      std::vector<float> wantBest(width), wantCell(width), best(width), cell(width);
      Reference(row, wantBest, wantCell);
      ScanRow(row.padded.data(), row.groups, row.offsets, row.penalty.data(), row.shift.data(), best.data(),
              cell.data());
      EXPECT_TRUE(SameBits(best, wantBest) && SameBits(cell, wantCell)) << "plain";
      if (!HasWideScan()) continue;
      std::fill(best.begin(), best.end(), 0.0f);
      std::fill(cell.begin(), cell.end(), 0.0f);
      ScanRowWide(row.padded.data(), row.groups, row.offsets, row.penalty.data(), row.shift.data(), best.data(),
                  cell.data());
      EXPECT_TRUE(SameBits(best, wantBest) && SameBits(cell, wantCell)) << "wide";
    }
}

}  // namespace
}  // namespace sky

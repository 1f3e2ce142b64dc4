#pragma once

// The inner loop of the bot's plan: for every cell of a row, the first best of a window of
// neighbouring cells, each offset paying its own penalty. Kept apart so that its two forms, the
// plain one and the wide one for processors with AVX2, can be held to the same answer.

namespace sky {

// The most offsets a window may have.
constexpr int kMaxScanOffsets = 33;

// For each cell i of `groups` groups of four: the largest `padded[i + o] - penalty[o]` over the
// `offsets` offsets o in order, the first one on ties, into best[i], and i + shift[o] for that o
// into bestCell[i]. `padded` holds 4 * groups + offsets - 1 values.
void ScanRow(const float* padded, int groups, int offsets, const float* penalty, const float* shift, float* best,
             float* bestCell);

// The same, eight cells at a time; call it only where HasWideScan() holds. Each cell goes through
// the same float operations in the same order, so the two agree bit for bit.
void ScanRowWide(const float* padded, int groups, int offsets, const float* penalty, const float* shift, float* best,
                 float* bestCell);

bool HasWideScan();

}  // namespace sky

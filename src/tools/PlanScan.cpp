#include "tools/PlanScan.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sky {
namespace {

// Four floats side by side, for the plan's scan (vector extensions of GCC and clang).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int __attribute__((vector_size(16)));

Lanes Broadcast(float x) { return Lanes{x, x, x, x}; }
Lanes Load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store(float* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }
// Per lane: `a` where `mask` is set, else `b`.
Lanes Select(LaneMask mask, Lanes a, Lanes b) {
  return reinterpret_cast<Lanes>((mask & reinterpret_cast<LaneMask>(a)) | (~mask & reinterpret_cast<LaneMask>(b)));
}

// Groups of four cells whose windows are scanned together: each group's running best waits on
// its last comparison, so several groups side by side keep the processor busy.
constexpr int kGroupsAtOnce = 4;

// The first best of each window for `G` groups of four cells from group `k` on (see ScanRow).
template <int G>
void ScanWindows(const float* padded, int k, int offsets, const Lanes* penalties, const Lanes* shifts, float* best,
                 float* bestCell) {
  Lanes b[G], shift[G];
  for (int g = 0; g < G; ++g) {
    b[g] = Broadcast(-1e30f);
    shift[g] = Broadcast(0.0f);
  }
  for (int o = 0; o < offsets; ++o) {
    for (int g = 0; g < G; ++g) {
      const Lanes v = Load(padded + 4 * (k + g) + o) - penalties[o];
      const LaneMask better = v > b[g];
      b[g] = Select(better, v, b[g]);
      shift[g] = Select(better, shifts[o], shift[g]);
    }
  }
  for (int g = 0; g < G; ++g) {
    const float first = static_cast<float>(4 * (k + g));
    // Whole numbers far below 2^24: the sum is the cell number exactly.
    const Lanes cell = Lanes{first, first + 1, first + 2, first + 3} + shift[g];
    Store(best + 4 * (k + g), b[g]);
    Store(bestCell + 4 * (k + g), cell);
  }
}

}  // namespace

void ScanRow(const float* padded, int groups, int offsets, const float* penalty, const float* shift, float* best,
             float* bestCell) {
  Lanes penalties[kMaxScanOffsets], shifts[kMaxScanOffsets];
  for (int o = 0; o < offsets; ++o) {
    penalties[o] = Broadcast(penalty[o]);
    shifts[o] = Broadcast(shift[o]);
  }
  int k = 0;
  for (; k + kGroupsAtOnce <= groups; k += kGroupsAtOnce)
    ScanWindows<kGroupsAtOnce>(padded, k, offsets, penalties, shifts, best, bestCell);
  for (; k < groups; ++k) ScanWindows<1>(padded, k, offsets, penalties, shifts, best, bestCell);
}

#if defined(__x86_64__)
namespace {

// Eight cells to a register; the baseline instruction set has no blend either, so a select there
// takes three instructions. The tail of four stays in these encodings too: a legacy SSE
// instruction run while the upper halves of the registers are in use is slow on some processors.
template <int G>
__attribute__((target("avx2"))) inline void ScanWindowsWide(const float* padded, int first, int offsets,
                                                            const __m256* penalties, const __m256* shifts, float* best,
                                                            float* bestCell) {
  __m256 b[G], shift[G];
  for (int g = 0; g < G; ++g) {
    b[g] = _mm256_set1_ps(-1e30f);
    shift[g] = _mm256_setzero_ps();
  }
  for (int o = 0; o < offsets; ++o) {
    for (int g = 0; g < G; ++g) {
      const __m256 v = _mm256_sub_ps(_mm256_loadu_ps(padded + first + 8 * g + o), penalties[o]);
      const __m256 better = _mm256_cmp_ps(v, b[g], _CMP_GT_OQ);
      b[g] = _mm256_blendv_ps(b[g], v, better);
      shift[g] = _mm256_blendv_ps(shift[g], shifts[o], better);
    }
  }
  for (int g = 0; g < G; ++g) {
    const float c = static_cast<float>(first + 8 * g);
    const __m256 cell = _mm256_add_ps(_mm256_setr_ps(c, c + 1, c + 2, c + 3, c + 4, c + 5, c + 6, c + 7), shift[g]);
    _mm256_storeu_ps(best + first + 8 * g, b[g]);
    _mm256_storeu_ps(bestCell + first + 8 * g, cell);
  }
}

}  // namespace

__attribute__((target("avx2"))) void ScanRowWide(const float* padded, int groups, int offsets, const float* penalty,
                                                 const float* shift, float* best, float* bestCell) {
  __m256 penalties[kMaxScanOffsets], shifts[kMaxScanOffsets];
  for (int o = 0; o < offsets; ++o) {
    penalties[o] = _mm256_set1_ps(penalty[o]);
    shifts[o] = _mm256_set1_ps(shift[o]);
  }
  const int cells = 4 * groups;
  int first = 0;
  for (; first + 8 * kGroupsAtOnce <= cells; first += 8 * kGroupsAtOnce)
    ScanWindowsWide<kGroupsAtOnce>(padded, first, offsets, penalties, shifts, best, bestCell);
  for (; first + 8 <= cells; first += 8) ScanWindowsWide<1>(padded, first, offsets, penalties, shifts, best, bestCell);
  // A last group of four, if any, in a half register.
  if (first < cells) {
    __m128 b = _mm_set1_ps(-1e30f), at = _mm_setzero_ps();
    for (int o = 0; o < offsets; ++o) {
      const __m128 v = _mm_sub_ps(_mm_loadu_ps(padded + first + o), _mm_set1_ps(penalty[o]));
      const __m128 better = _mm_cmp_ps(v, b, _CMP_GT_OQ);
      b = _mm_blendv_ps(b, v, better);
      at = _mm_blendv_ps(at, _mm_set1_ps(shift[o]), better);
    }
    const float c = static_cast<float>(first);
    _mm_storeu_ps(best + first, b);
    _mm_storeu_ps(bestCell + first, _mm_add_ps(_mm_setr_ps(c, c + 1, c + 2, c + 3), at));
  }
}

bool HasWideScan() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#else
void ScanRowWide(const float* padded, int groups, int offsets, const float* penalty, const float* shift, float* best,
                 float* bestCell) {
  ScanRow(padded, groups, offsets, penalty, shift, best, bestCell);
}

bool HasWideScan() { return false; }
#endif

}  // namespace sky

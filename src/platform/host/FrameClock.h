#pragma once
// The fixed-step clock shared by the play loop and the headless display check: each display
// frame adds its real time to an accumulator, and the game runs one fixed step for every whole
// step the accumulator holds. A frame that took too long runs at most `maxSteps` steps and drops
// the rest, so a slow machine plays slower instead of spiralling into ever longer frames. What
// is left over (less than one step) is how far drawing interpolates between the last two steps.
#include <cstdint>

namespace sky {

class FrameClock {
 public:
  static constexpr double kDefaultStep = 1.0 / 60.0;
  /// Enough for a 12 Hz display; below that the game slows down.
  static constexpr int kDefaultMaxSteps = 5;

  explicit FrameClock(double step = kDefaultStep, int maxSteps = kDefaultMaxSteps);

  /// A display frame that ended `realDelta` seconds after the previous one; returns how many
  /// steps to run now (0 to maxSteps). Negative deltas count as 0.
  int Advance(double realDelta);

  double Step() const { return _step; }
  int MaxSteps() const { return _maxSteps; }
  /// Real time of the end of the latest display frame, from 0 at construction.
  double Now() const { return _now; }
  /// Real time at which step `i` (0-based) of those the latest Advance returned ends: an input
  /// event that happened at or before it belongs to that step or an earlier one.
  double StepEnd(int i) const { return _stepsStart + (i + 1) * _step; }
  /// How far the latest display frame lies past its last step, as a fraction of a step in
  /// [0, 1): 0 draws the last step's pose, towards 1 the next one.
  float Alpha() const;
  /// Real time thrown away by frames that were too long, in total.
  double Dropped() const { return _dropped; }
  std::int64_t StepsRun() const { return _stepsRun; }

 private:
  double _step;
  int _maxSteps;
  double _now = 0;
  double _accumulator = 0;
  double _stepsStart = 0;
  double _dropped = 0;
  std::int64_t _stepsRun = 0;
};

}  // namespace sky

#include "platform/host/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace sky {
namespace {
// Display frames of exactly one step must give one step each, whatever the rounding of the sum.
constexpr double kSlack = 1e-6;
}  // namespace

FrameClock::FrameClock(double step, int maxSteps)
    : _step(step > 0 ? step : kDefaultStep), _maxSteps(std::max(1, maxSteps)) {}

int FrameClock::Advance(double realDelta) {
  if (!(realDelta > 0)) realDelta = 0;  // also NaN
  _now += realDelta;
  _accumulator += realDelta;
  _stepsStart = _now - _accumulator;
  auto owed = static_cast<std::int64_t>(std::floor(_accumulator / _step + kSlack));
  if (owed > _maxSteps) {
    // The dropped time is the start of the frame: events of a stall belong to its first step.
    const double drop = static_cast<double>(owed - _maxSteps) * _step;
    _dropped += drop;
    _accumulator -= drop;
    _stepsStart += drop;
    owed = _maxSteps;
  }
  _accumulator = std::max(0.0, _accumulator - static_cast<double>(owed) * _step);
  _stepsRun += owed;
  return static_cast<int>(owed);
}

float FrameClock::Alpha() const { return static_cast<float>(std::clamp(_accumulator / _step, 0.0, 1.0 - 1e-6)); }

}  // namespace sky

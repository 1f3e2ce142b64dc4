/*
 * Turns each frame's wall time into clamped and scaled deltas and running totals.
 */
#include "platform/core/Time.h"

#include <algorithm>

namespace sky {

void Time::BeginFrame(float realDelta) {
  _unscaledDelta = std::clamp(realDelta, 0.0f, kMaxRealDelta);
  _delta = _unscaledDelta * _timeScale;
  _gameTime += _delta;
  _realTime += _unscaledDelta;
  ++_frame;
}

}  // namespace sky

/*
 * Advances both clocks from one clamped delta, so a negative realDelta counts as zero.
 */
#include "platform/core/Time.h"

#include <algorithm>

namespace sky {

void Time::BeginFrame(float realDelta, bool paused) {
  _unscaledDelta = std::clamp(realDelta, 0.0f, kMaxRealDelta);
  _delta = paused ? 0.0f : _unscaledDelta * _timeScale;
  _gameTime += _delta;
  _realTime += _unscaledDelta;
  ++_frame;
}

}  // namespace sky

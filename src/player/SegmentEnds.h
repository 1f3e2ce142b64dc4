#pragma once
// What the movers read from the segment list of the block they run: each segment's two marker
// positions, looked up afresh each time because the blocks may move or lose their markers.
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/scene/Node.h"

namespace sky {

/// The world positions of segment `i`'s start and end markers in `a` and `b`; false, with an
/// error naming `mover` and the `kind` of segment, when the segment or one of its markers is gone.
template <class Segment>
bool SegmentEnds(const std::vector<Ref<Segment>>& segments, int i, const char* mover, const char* kind, Vec3& a,
                 Vec3& b) {
  const Segment* s = segments[static_cast<std::size_t>(i)].Get();
  if (!s || !s->StartTr() || !s->EndTr()) {
    Log::Error(std::string(mover) + ": " + kind + " segment " + std::to_string(i) +
               " or one of its markers is gone; the run stops");
    return false;
  }
  a = s->StartTr()->Position();
  b = s->EndTr()->Position();
  return true;
}

/// The unit direction from `from` to `to`; zero when they meet.
inline Vec3 SegmentDirection(const Vec3& from, const Vec3& to) { return SafeNormalize(to - from); }

}  // namespace sky

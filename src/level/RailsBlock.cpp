/*
 * Lays a displaced copy of the block's rail line once at start and moves each waiting rig onto it.
 * The snap points are computed from the original segments plus the offset, not read from the
 * clones, so both steps must use the same offset.
 */
#include "level/RailsBlock.h"

#include <algorithm>

#include "level/WaitingHuman.h"
#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "player/Poll.h"

namespace sky {

void RailsBlock::Describe(TypeBuilder<RailsBlock>& t) {
  t.Field("_objects", &RailsBlock::_objects, Required())
      .Field("_waitings", &RailsBlock::_waitings)
      .Field("_poll", &RailsBlock::_poll)
      .Field("_copyOffset", &RailsBlock::_copyOffset);
}

void RailsBlock::SetPoll(Poll* poll) { _poll = Ref<Poll>(poll); }

bool RailsBlock::SnapPoint(const std::vector<Ref<RailsObject>>& segments, const Vec3& offset, const Vec3& rig,
                           Vec3& out) {
  const float z = rig.z;
  for (const Ref<RailsObject>& segment : segments) {
    if (!segment || !segment->StartTr() || !segment->EndTr()) continue;
    const Vec3 s = segment->StartTr()->Position();
    const Vec3 e = segment->EndTr()->Position();
    // Both ends are inclusive, so a rig exactly on a joint belongs to the earlier segment in the
    // list. A segment that runs towards lower z never matches.
    if (!(s.z <= z && z <= e.z)) continue;
    float t = 0;
    if (e.z > s.z) {
      t = std::clamp((z - s.z) / (e.z - s.z), 0.0f, 1.0f);
    } else {
      // Both ends share this z (a vertical drop): no fraction along z exists,
      // so take the point of the segment nearest the rig; a segment of zero
      // length gives its start.
      const Vec3 d = e - s;
      const float len2 = glm::dot(d, d);
      t = len2 > 0 ? std::clamp(glm::dot(rig - s, d) / len2, 0.0f, 1.0f) : 0.0f;
    }
    // With a start at y 0, z 0, an end at y 5, z 10, an offset of 0.25 in y and a rig at z 4, t is
    // 0.4 and the point is y 2.25, z 4.
    out = (s + offset) + ((e + offset) - (s + offset)) * t;
    return true;
  }
  return false;
}

void RailsBlock::Start() {
  CopyRails(_objects, _copyOffset);
  for (const Ref<WaitingHuman>& waiting : _waitings) {
    if (!waiting) continue;
    Node& rig = waiting->Transform();
    Vec3 snapped;
    // A rig that no segment spans keeps its authored position.
    if (SnapPoint(_objects, _copyOffset, rig.Position(), snapped)) rig.SetPosition(snapped);
  }
}

void RailsBlock::CopyRails(const std::vector<Ref<RailsObject>>& rails, const Vec3& offset) {
  if (rails.empty()) return;
  // The copies become siblings of the first segment, or children of this block when the first
  // entry is unset. They are not added to _objects, so the block's start and end markers stay on
  // the original rail.
  Node* parent = rails.front() ? rails.front()->GetNode().Parent() : &GetNode();
  for (const Ref<RailsObject>& segment : rails) {
    if (!segment) continue;
    const Node& node = segment->GetNode();
    if (!Clone(node, node.Position() + offset, node.Rotation(), parent))
      Log::Error("RailsBlock \"" + GetNode().Path() + "\": cannot copy rail segment \"" + node.Path() + "\"");
  }
}

}  // namespace sky

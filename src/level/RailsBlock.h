#pragma once
// The contents of a rails block: rail segments in travel order, the waiting-human rigs along them
// and the pole that carries the group. On its first frame the block lays a parallel copy of its
// rail line (the visible rail the rigs hang from) and snaps every rig onto that copy.
#include <vector>

#include "level/RailsObject.h"

namespace sky {

class Poll;
class WaitingHuman;

class RailsBlock : public Component {
 public:
  static void Describe(TypeBuilder<RailsBlock>& t);

  void Start() override;

  const std::vector<Ref<RailsObject>>& Objects() const { return _objects; }
  Poll* GetPoll() const { return _poll.Get(); }
  /// The end-reward run hands the last level pole on to the goal block.
  void SetPoll(Poll* poll);

  // Authored fields (scene data).
  std::vector<Ref<RailsObject>> _objects;
  std::vector<Ref<WaitingHuman>> _waitings;
  Ref<Poll> _poll;
  Vec3 _copyOffset{0, 0.25f, 0};

 private:
  void CopyRails(const std::vector<Ref<RailsObject>>& rails, const Vec3& offset);
  /// Where the rig at world position `rig` lands on the copy of `segments` displaced by `offset`;
  /// false if no segment spans its z (start z <= z <= end z, the first such segment wins).
  static bool SnapPoint(const std::vector<Ref<RailsObject>>& segments, const Vec3& offset, const Vec3& rig, Vec3& out);
};

}  // namespace sky

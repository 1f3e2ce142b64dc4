#pragma once
// A little stack of humans standing on a rooftop, waiting to be recruited by the tower that runs
// past: the bottom one stands on the roof, each further one on the shoulders of the one below,
// and the top one balances with its arms out. Like the rails rigs, the humans are put on the
// "NotMember" layer so the group's contact handling recruits them. When some are taken, the ones
// left settle down onto the roof again, so a short tower passing through picks them up in turn.
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Reflection.h"

namespace sky {

class Human;

class WaitingTower : public Component {
 public:
  static void Describe(TypeBuilder<WaitingTower>& t);

  void Awake() override;
  void Start() override;
  void Update() override;

  /// The rig's own node: the point on the roof where the bottom human stands (the buildings
  /// block snaps it onto its rooftop).
  Node& Transform() const { return GetNode(); }
  /// The humans still waiting, top first.
  std::vector<Human*> Waiting() const;

  // Authored fields (scene data).
  /// Where the humans are spawned; the rig's own node when unset.
  Ref<Node> _humanParent;
  /// The authoring placeholder figure, hidden at run time.
  Ref<Node> _humanSumple;
  /// One human per entry, top human first.
  std::vector<TemplateOf<Human>> _humanPrefs;
  /// The local x given to `_humanParent` when the rig is created.
  float _localPosX = 0;

 private:
  /// Stacks the waiting humans from the top down, then moves the stack so that the bottom one
  /// stands on the rig's point.
  void LayOut(const std::vector<Human*>& humans);

  std::size_t _laidOut = 0;
};

}  // namespace sky

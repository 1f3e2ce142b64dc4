#pragma once
// A rig along a rails block holding a short chain of humans waiting to be recruited: the top one
// hangs from a bar by both hands, each further one from the feet of the one above. The humans are
// put on the "NotMember" layer so the group's contact handling can tell them from its members.
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Reflection.h"

namespace sky {

class Human;

class WaitingHuman : public Component {
 public:
  static void Describe(TypeBuilder<WaitingHuman>& t);

  void Awake() override;
  void Start() override;

  /// The rig's own node (the rails block snaps it onto its rail line).
  Node& Transform() const { return GetNode(); }

  // Authored fields (scene data).
  /// Where the humans are spawned; the rig's own node when unset.
  Ref<Node> _humanParent;
  /// The authoring placeholder figure, hidden at run time.
  Ref<Node> _humanSumple;
  /// One human per entry, top human first.
  std::vector<TemplateOf<Human>> _humanPrefs;
  /// The bar's grips for the top human's left and right hand.
  Ref<Node> _left;
  Ref<Node> _right;
  /// The local x given to `_humanParent` when the rig is created.
  float _localPosX = 0;
};

}  // namespace sky

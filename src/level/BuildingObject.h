#pragma once
// One rooftop segment: a start and an end marker, in travel order.
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"

namespace sky {

class BuildingObject : public Component {
 public:
  static void Describe(TypeBuilder<BuildingObject>& t);

  /// The markers; nullptr when unset or destroyed.
  Node* StartTr() const { return _startTr.Get(); }
  Node* EndTr() const { return _endTr.Get(); }

  Ref<Node> _startTr;
  Ref<Node> _endTr;
};

}  // namespace sky

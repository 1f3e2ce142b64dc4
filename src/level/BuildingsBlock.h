#pragma once
// The contents of a buildings block: its rooftops in travel order, and the stacks of humans that
// wait on them. On its first frame the block stands every stack on the roof below it.
#include <vector>

#include "level/BuildingObject.h"

namespace sky {

class WaitingTower;

class BuildingsBlock : public Component {
 public:
  static void Describe(TypeBuilder<BuildingsBlock>& t);

  void Start() override;

  const std::vector<Ref<BuildingObject>>& Objects() const { return _objects; }

  /// The roof height under world z: the first rooftop whose markers span z (both bounds
  /// inclusive), interpolated between its markers; false when no rooftop spans z.
  bool RoofHeightAt(float z, float& y) const;

  std::vector<Ref<BuildingObject>> _objects;
  /// Stacks of waiting humans on the rooftops (may be empty).
  std::vector<Ref<WaitingTower>> _waitings;
};

}  // namespace sky

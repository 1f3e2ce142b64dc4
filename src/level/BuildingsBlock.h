#pragma once
// The contents of a buildings block: its rooftops in travel order.
#include <vector>

#include "level/BuildingObject.h"

namespace sky {

class BuildingsBlock : public Component {
 public:
  static void Describe(TypeBuilder<BuildingsBlock>& t);

  const std::vector<Ref<BuildingObject>>& Objects() const { return _objects; }

  std::vector<Ref<BuildingObject>> _objects;
};

}  // namespace sky

#pragma once
// The holder of every stage definition, one per scene; the level driver picks
// CreateDatas[level index modulo count].
#include <vector>

#include "level/StageCreateEvent.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class StageDataListM : public Component, public SceneSingleton<StageDataListM> {
 public:
  static void Describe(TypeBuilder<StageDataListM>& t);

  void Awake() override;

  std::vector<StageCreateEvent> CreateDatas;
};

}  // namespace sky

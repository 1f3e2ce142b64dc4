/*
 * Holds the stage definitions and claims the scene's singleton slot on Awake.
 */
#include "level/StageDataListM.h"

namespace sky {

void StageDataListM::Describe(TypeBuilder<StageDataListM>& t) {
  t.Field("CreateDatas", &StageDataListM::CreateDatas, MinItems(1));
}

void StageDataListM::Awake() { ClaimSingleton(*this); }

}  // namespace sky

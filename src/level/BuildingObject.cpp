/*
 * Binds the two marker references to their scene data names.
 */
#include "level/BuildingObject.h"

namespace sky {

void BuildingObject::Describe(TypeBuilder<BuildingObject>& t) {
  t.Field("_startTr", &BuildingObject::_startTr).Field("_endTr", &BuildingObject::_endTr);
}

}  // namespace sky

#include "level/BuildingObject.h"

namespace sky {

void BuildingObject::Describe(TypeBuilder<BuildingObject>& t) {
  // A roof without both markers leads nowhere: the run over the roofs would stop on it for good.
  t.Field("_startTr", &BuildingObject::_startTr, Required()).Field("_endTr", &BuildingObject::_endTr, Required());
}

}  // namespace sky

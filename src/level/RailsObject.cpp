#include "level/RailsObject.h"

namespace sky {

void RailsObject::Describe(TypeBuilder<RailsObject>& t) {
  // A segment without both markers leads nowhere: the pole's run would stop on it for good.
  t.Field("_startTr", &RailsObject::_startTr, Required()).Field("_endTr", &RailsObject::_endTr, Required());
}

}  // namespace sky

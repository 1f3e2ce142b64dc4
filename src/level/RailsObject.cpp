/*
 * Binds a rail segment's two end markers to their data names.
 */
#include "level/RailsObject.h"

namespace sky {

void RailsObject::Describe(TypeBuilder<RailsObject>& t) {
  t.Field("_startTr", &RailsObject::_startTr).Field("_endTr", &RailsObject::_endTr);
}

}  // namespace sky

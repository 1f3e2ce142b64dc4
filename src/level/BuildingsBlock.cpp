#include "level/BuildingsBlock.h"

namespace sky {

void BuildingsBlock::Describe(TypeBuilder<BuildingsBlock>& t) { t.Field("_objects", &BuildingsBlock::_objects); }

}  // namespace sky

#pragma once
// The validate pass over field annotations (EnabledIf.h): a field set where its switch disables it.
#include <string>
#include <vector>

#include "platform/data/DataError.h"

namespace sky {

/// Appends a warning for each annotated field that `text` (the JSON of `file`, a scene or a
/// template) sets while the field's switch disables it.
void CheckEnabledIf(const std::string& file, const std::string& text, std::vector<DataError>& warnings);

}  // namespace sky

#pragma once
// Runs the checks component types and records declare (TypeBuilder::Check, RecordBuilder::Check)
// on a compiled file, so that what one field cannot say alone is refused where the data loads,
// by `validate` and by the game alike.
#include <string>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Prototype.h"

namespace sky {

/// What the checks may ask beyond the file itself.
class DataCheckHost {
 public:
  virtual ~DataCheckHost() = default;
  /// Template `name` compiled, or nullptr when it does not compile (reported on its own).
  virtual const Prototype* CompiledTemplate(const std::string& name) = 0;
  /// The deployment configuration to check against; nullptr when there is none.
  virtual const DeploymentConfig* CheckConfig() const = 0;
};

/// Runs the checks of every component in `proto` and of every record value its fields hold;
/// each fault is added to `errors` as the file and JSON path where that component's data is written.
void RunDataChecks(const Prototype& proto, DataCheckHost& host, std::vector<DataError>& errors);

}  // namespace sky

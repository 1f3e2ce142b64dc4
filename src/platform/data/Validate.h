#pragma once
// Checks every data file of a data dir and reports every error it finds (`skychain validate`).
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/data/DataError.h"

namespace sky {

struct ValidationReport {
  int files = 0;
  /// Every error found, each reported once, in the order found.
  std::vector<DataError> errors;
  /// Data that loads but does not do what it says: a field set where its switch disables it.
  std::vector<DataError> warnings;
};

/// Templates, scenes, physics.json and the deployment configuration (with `overlayConfig` over
/// it when given), plus whatever the added validators check.
ValidationReport ValidateDataDir(const std::string& dataDir, const std::string& overlayConfig = "");

/// A check of more data files: appends its errors and returns how many files it read.
using DataValidator = std::function<int(const std::string& dataDir, std::vector<DataError>& errors)>;
/// Adds a check to every later validation (at start-up, like component registration).
void AddDataValidator(DataValidator validator);

/// Writes every error to `err`, one a line, and returns 2 if there were any; otherwise writes a
/// one-line summary to `out` and returns 0.
int RunValidate(const std::string& dataDir, std::ostream& out, std::ostream& err,
                const std::string& overlayConfig = "");

}  // namespace sky

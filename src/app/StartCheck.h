#pragma once
// What `sim` and `play` need to start the game from a data dir, checked by `skychain validate`
// beside each file on its own: a boot scene, every scene a loading screen opens, and a level
// driver with a stage list at the end of that chain.
#include <string>
#include <vector>

#include "platform/data/DataError.h"

namespace sky {

/// Appends one line per reason the game could not start from `dataDir`; returns the scene files
/// read (a DataValidator).
int ValidateGameStart(const std::string& dataDir, std::vector<DataError>& errors);

}  // namespace sky

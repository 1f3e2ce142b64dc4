#pragma once
// What `sim` and `play` need to start the game from a data dir, checked by `skychain validate`
// beside each file on its own: a boot scene, every scene a loading screen opens, and a level
// driver with a stage list at the end of that chain.
#include <string>
#include <vector>

#include "platform/data/DataError.h"

namespace sky {

class TemplateLibrary;

/// Appends one line per reason the game could not start from `dataDir`, the faults of each scene
/// on the way included; returns the scene files read (a DataValidator).
int ValidateGameStart(const std::string& dataDir, std::vector<DataError>& errors);
/// The same on a library already open (sim and play, before the first frame, so the scenes they
/// load next are compiled once).
int CheckGameStart(TemplateLibrary& lib, const std::string& dataDir, std::vector<DataError>& errors);

}  // namespace sky

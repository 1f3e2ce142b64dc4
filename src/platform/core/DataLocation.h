#pragma once
// Where the game's data files are. The binary carries no path to them: it looks beside itself,
// so a build tree and an installed copy both run wherever they were put.
#include <string>

namespace sky {

struct DataLocation {
  std::string dir;  // empty when no data folder was found
  /// How it was found: "--data", "beside the build" or "installed".
  std::string source;
};

/// The folder the running executable lives in, or "" when the platform cannot tell.
std::string ExecutableDir();

/// `explicitDir` when it is given; otherwise `data/` beside the build tree that holds the
/// executable (`<exe dir>/../data`, a link the build makes to the checkout's data), then the
/// installed `<exe dir>/../share/skychain`. A candidate counts only if it holds `scenes/`.
DataLocation FindDataDir(const std::string& explicitDir = "", const std::string& exeDir = ExecutableDir());

}  // namespace sky

#pragma once
// What the command line's commands share: the common options, the sim options, the boot of a
// command, and the commands themselves (each in a file of its own; Cli.cpp parses and dispatches).
#include <optional>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/scene/Engine.h"

namespace sky::cli {

struct CommonOptions {
  std::string dataDir;  // empty: found beside the executable (ResolveDataDir)
  std::string userDir;
  std::string configFile;
  bool offline = false;
  int width = 540;
  int height = 960;
};

// A billion frames is six months of game time at 60 frames a second: beyond any real run, and far
// from the point where frame counts and their sums would overflow.
inline constexpr long long kMaxFrames = 1000000000LL;

struct SimCliOptions {
  long long frames = 0;
  double seconds = 0;
  float dt = 1.0f / 60.0f;
  std::string input;
  std::string trace;
  std::string scene = "LoadingScene";
  long long levels = 0;
  std::string report;
  bool autoplay = false;
  unsigned seed = 1;
  std::vector<std::string> screenshots;
  double displayHz = 0;
  double displayJitter = 0;
  std::string replay;
};

/// The player's own user dir (XDG_DATA_HOME/skychain, else ~/.local/share/skychain).
std::string DefaultUserDir();
bool ResolveDataDir(CommonOptions& o);
std::string VersionText(const std::string& explicitDir);
bool PrepareBoot(const CommonOptions& o, bool headless, unsigned seed, bool keepsUserDir, std::optional<Boot>& boot);
bool GameCanStart(Engine& engine);
/// Scenes built in code first (AnimTest), then the scene loader; false with a line on stderr.
bool LoadSimScene(Engine& engine, const std::string& name);

/// The commands; each returns the exit code (0 done, 1 runtime failure, 2 bad data or usage).
int RunSim(CommonOptions& common, const SimCliOptions& cliOptions);
int RunPlay(CommonOptions& common, const std::string& scene);
int RunPreview(CommonOptions& common, const std::string& scene, int size, int frames, int stage,
               const std::string& out);

}  // namespace sky::cli

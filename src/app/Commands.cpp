#include "app/Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>

#include "Version.h"
#include "app/ManPage.h"
#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/data/Validate.h"
#include "platform/host/PlayDriver.h"
#include "platform/host/Preview.h"
#include "platform/host/SimDriver.h"
#include "platform/host/Window.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "services/LoadSceneScript.h"
#include "tools/AnimTestScene.h"
#include "tools/AutoPlayer.h"
#include "tools/LevelReport.h"
#include "tools/RegisterTools.h"
#include "tools/Replay.h"
#include "tools/StagePreview.h"
#include "tools/StartCheck.h"

namespace sky::cli {

// A relative XDG_DATA_HOME would move with the working folder, so it is ignored, as the XDG
// rules ask.
std::string DefaultUserDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/skychain";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/skychain";
  return ".skychain";
}

// Fills in the data dir when --data was not given; false (with a line on stderr) if none is found.
bool ResolveDataDir(CommonOptions& o) {
  const DataLocation found = FindDataDir(o.dataDir);
  if (found.dir.empty()) {
    std::cerr << "skychain: no data folder found beside " << ExecutableDir()
              << " (looked for ../data and ../share/skychain); pass --data DIR\n";
    return false;
  }
  o.dataDir = found.dir;
  return true;
}

std::string VersionText(const std::string& explicitDir) {
  const DataLocation found = FindDataDir(explicitDir);
  std::string text = std::string("skychain ") + kVersion + "\n";
  if (found.dir.empty()) return text + "data: none found (pass --data DIR)";
  return text + "data: " + found.dir + " (" + found.source + ")";
}

// The boot of a command: its settings, and the log file in its user dir (none for a command that
// keeps nothing). Refused settings are printed one line each; the caller exits with 2.
bool PrepareBoot(const CommonOptions& o, bool headless, unsigned seed, bool keepsUserDir, std::optional<Boot>& boot) {
  BootSettings settings;
  settings.dataDir = o.dataDir;
  settings.userDir = keepsUserDir && o.userDir.empty() ? DefaultUserDir() : o.userDir;
  settings.configFile = o.configFile;
  settings.headless = headless;
  settings.seed = seed;
  settings.offline = o.offline;
  boot.emplace(std::move(settings));
  for (const DataError& e : boot->Errors()) std::cerr << e.Format() << "\n";
  if (!boot->Ok()) return false;
  const std::string& userDir = boot->Settings().userDir;
  if (keepsUserDir && !Log::OpenFile(userDir)) Log::Warning("cannot open the log file in " + userDir);
  return true;
}

// Started from its boot scene, the game must reach a level: refused before the first frame
// otherwise, as validate refuses it (a loading screen that cannot open the game waits for ever).
bool GameCanStart(Engine& engine) {
  std::vector<DataError> errors;
  CheckGameStart(engine.Get<TemplateLibrary>(), engine.dataDir, errors);
  for (const DataError& e : errors) std::cerr << e.Format() << "\n";
  return errors.empty();
}

// Scenes built in code come first; any other name goes to the scene loader.
bool LoadSimScene(Engine& engine, const std::string& name) {
  if (name == "AnimTest") {
    BuildAnimTestScene(engine.scene);
    return true;
  }
  if (engine.scene.LoadNow(name)) return true;
  std::cerr << "skychain: cannot load scene " << name << "\n";
  return false;
}

}  // namespace sky::cli

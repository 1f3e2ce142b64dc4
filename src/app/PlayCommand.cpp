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
#include "app/Commands.h"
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

int RunPlay(CommonOptions& common, const std::string& scene) {
  if (!ResolveDataDir(common)) return 2;
  std::optional<Boot> boot;
  // A new game every start: the pushes of a failed group differ from one run to the next.
  if (!PrepareBoot(common, false, std::random_device{}(), true, boot)) return 2;
  if (!HasDisplay()) {
    std::cerr << "skychain: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                 "run `skychain sim` to play headless\n";
    return 1;
  }
  if (std::string error; !CanOpenDisplay(error)) {
    std::cerr << "skychain: " << error << "; run `skychain sim` to play headless\n";
    return 1;
  }
  Engine engine;
  boot->Build(engine);
  if (scene.empty() && !GameCanStart(engine)) return 2;
  PlayOptions po;
  po.width = common.width;
  po.height = common.height;
  po.offline = common.offline;
  po.screenshotDir = engine.userDir + "/screenshots";
  // Every run is recorded, so that any run can be played again (and attached to a bug report).
  PlayRecording recording;
  po.beforeStep = [&](Engine& e) { recording.BeforeStep(e); };
  PlayDriver driver(engine);
  std::string error;
  if (!driver.Open(po, error)) {
    std::cerr << "skychain: " << error << "; run `skychain sim` to play headless\n";
    return 1;
  }
  // The boot scene, until the game has one the render test scene shows the engine at work.
  std::string name = scene;
  for (const char* candidate : {"LoadingScene", "GameScene", "RenderTest"})
    if (name.empty() && std::filesystem::exists(common.dataDir + "/scenes/" + candidate + ".json")) name = candidate;
  if (name.empty()) return 2;
  if (!recording.Start(engine, name, engine.seed, common.offline, error))
    Log::Warning("play: this run is not recorded: " + error);
  if (!LoadSimScene(engine, name)) return 2;
  driver.Run();
  if (!recording.Finish(engine))
    Log::Warning("play: the replay " + recording.Path() + " could not be written whole");
  else if (!recording.Path().empty())
    Log::Info("play: this run can be played again with skychain sim --replay " + recording.Path());
  return 0;
}

}  // namespace sky::cli

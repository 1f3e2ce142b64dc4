/*
 * Boots the game headless, brings it to the moment to be pictured and writes one square image. The
 * picture is either a numbered stage, set up by a preview plan, or a named scene run for some
 * frames. Bad data or a bad stage returns 2; a picture that cannot be written returns 1.
 */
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

// One still of a scene after `frames` frames, square (the desktop icons).
int RunPreview(CommonOptions& common, const std::string& scene, int size, int frames, int stage,
               const std::string& out) {
  if (!ResolveDataDir(common)) return 2;
  std::optional<Boot> boot;
  // The seed is always 1, so it does not vary the picture from run to run.
  if (!PrepareBoot(common, true, 1, false, boot)) return 2;
  Engine engine;
  boot->Build(engine);
  StagePreviewPlan plan;
  // A stage of 0 or more wins, and `scene` and `frames` are then ignored; a negative one selects
  // the scene.
  if (stage >= 0) {
    std::string error;
    if (!PrepareStagePreview(engine, stage, plan, error)) {
      std::cerr << "skychain: " << error << "\n";
      return 2;
    }
  } else {
    if (!LoadSimScene(engine, scene)) return 2;
    engine.RunFrames(frames);
  }
  std::string error;
  // A stage is drawn in kBands bands, and the callback aims the view for the band it is given,
  // using the plan filled in above.
  const bool written = stage >= 0 ? WritePreview(engine, size, out, error, StagePreviewPlan::kBands,
                                                 [&](int band) { AimStagePreview(engine, plan, band); })
                                  : WritePreview(engine, size, out, error);
  if (!written) {
    std::cerr << "skychain: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace sky::cli

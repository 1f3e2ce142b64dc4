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
namespace {

// The reports of a replay against those the recorded run wrote: a difference is a fault worth a
// bug report of its own (the game is meant to repeat exactly).
int CompareWithRecording(const ReplayInfo& replay, const std::vector<std::string>& reports, bool wholeRun) {
  const std::size_t n = wholeRun ? std::max(reports.size(), replay.reports.size()) : reports.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string got = i < reports.size() ? reports[i] : "nothing";
    const std::string want = i < replay.reports.size() ? replay.reports[i] : "nothing";
    if (!SameReport(want, got)) {
      std::cerr << "skychain: replay differs from the recorded run at level report " << i + 1 << ": recorded " << want
                << ", replayed " << got << "\n";
      return 1;
    }
  }
  return 0;
}

// A replay brings its own seed, scene, network state and input; its preferences go into a fresh
// user dir (the temporary one of every sim, unless --user-dir names an empty place), never over
// a player's own.
int PrepareReplay(CommonOptions& common, SimCliOptions& s, ReplayInfo& info) {
  std::string error;
  if (!ReadReplayInfo(s.replay, info, error)) {
    std::cerr << "skychain: " << error << "\n";
    return 2;
  }
  const std::string ours = DataVersion(common.dataDir);
  if (info.dataVersion != ours) {
    std::cerr << "skychain: replay " << s.replay << " was recorded with data version " << info.dataVersion
              << " (skychain " << info.version << "); " << common.dataDir << " is data version " << ours
              << ": play it with the data it was recorded with\n";
    return 2;
  }
  s.input = s.replay;
  s.seed = info.seed;
  if (!info.scene.empty()) s.scene = info.scene;
  common.offline = info.offline;
  if (!common.userDir.empty() && std::filesystem::exists(std::filesystem::path(common.userDir) / Prefs::kFileName)) {
    std::cerr << "skychain: --user-dir " << common.userDir
              << " already holds preferences; a replay starts from its own, in an empty user dir\n";
    return 2;
  }
  return 0;
}

}  // namespace

int RunSim(CommonOptions& common, const SimCliOptions& cliOptions) {
  if (!ResolveDataDir(common)) return 2;
  SimCliOptions s = cliOptions;
  ReplayInfo replay;
  TempUserDir tempUserDir;
  if (!s.replay.empty())
    if (const int rc = PrepareReplay(common, s, replay); rc != 0) return rc;
  // A headless run never plays on in the player's own progress: without --user-dir it starts
  // afresh in a temporary user dir, removed at the end.
  if (common.userDir.empty()) {
    std::string error;
    if (!tempUserDir.Create(error)) {
      std::cerr << "skychain: " << error << "\n";
      return 1;
    }
    common.userDir = tempUserDir.Path();
    std::cerr << "skychain: sim plays in a fresh temporary user dir, " << common.userDir
              << " (removed at the end; --user-dir DIR keeps one)\n";
  }
  SimOptions options;
  options.frames = s.frames;
  options.seconds = s.seconds;
  options.dt = s.dt;
  options.displayHz = s.displayHz;
  options.displayJitter = s.displayJitter;
  options.jitterSeed = s.seed;
  for (const std::string& shot : s.screenshots) {
    std::string error;
    if (!ParseScreenshotRequest(shot, options.screenshots.emplace_back(), error)) {
      std::cerr << "skychain: " << error << "\n";
      return 2;
    }
  }
  if (!s.input.empty()) {
    std::string error;
    options.script = InputScript::Load(s.input, error);
    if (!options.script) {
      std::cerr << "skychain: " << error << "\n";
      return 2;
    }
  }
  // Screenshots: the offscreen context opens while the game boots and plays up to the first one.
  std::optional<PendingWindow> window;
  if (!options.screenshots.empty()) {
    const Vec2 screen = SimScreenAtStart(options.script);
    options.window = &window.emplace(WindowOptions::Offscreen(static_cast<int>(screen.x), static_cast<int>(screen.y)));
  }
  std::optional<Boot> boot;
  if (!PrepareBoot(common, true, s.seed, true, boot)) return 2;
  Engine engine;
  if (!s.replay.empty()) {
    // What the recorded run started from, in its own user dir before anything opens it.
    if (auto prefs = Prefs::Open(boot->Settings().userDir)) {
      for (const Prefs::Entry& e : replay.prefs) {
        if (e.type == Prefs::Entry::Type::Int) prefs->SetInt(e.key, e.intValue);
        if (e.type == Prefs::Entry::Type::Float) prefs->SetFloat(e.key, e.floatValue);
        if (e.type == Prefs::Entry::Type::String) prefs->SetString(e.key, e.stringValue);
      }
    }
    if (s.report.empty() && s.trace != "-") s.report = "-";
    if (options.frames == 0 && options.seconds <= 0 && s.levels == 0)
      // A recording cut off before its end line (a killed play) plays to its last event and a
      // second more, as a script does, so a level that ended just after it is reported again.
      options.frames = replay.steps > 0
                           ? replay.steps
                           : options.script->LastFrame() + static_cast<std::int64_t>(std::ceil(1.0 / s.dt));
  }
  if (s.trace == "-") {
    engine.trace.OpenStream(std::cout);
  } else if (!s.trace.empty() && !engine.trace.OpenFile(s.trace)) {
    std::cerr << "skychain: cannot write trace file " << s.trace << "\n";
    return 2;
  }
  if (s.trace == "-") Log::SetConsoleLevel(LogLevel::Error);  // keep stdout to JSON lines
  boot->Build(engine);
  if (options.script)
    if (const auto screen = options.script->ScreenAt(1)) engine.screenSize = *screen;  // a replay's screen
  std::string scene = s.scene;
  // A data dir without a loading screen boots straight into its game scene.
  if (scene == "LoadingScene" && !std::filesystem::exists(common.dataDir + "/scenes/LoadingScene.json"))
    scene = "GameScene";
  if ((scene == "LoadingScene" || scene == "GameScene") && !GameCanStart(engine)) return 2;
  if (!scene.empty() && !LoadSimScene(engine, scene)) return 2;

  // Level reports: one JSON line each time the player leaves a level.
  std::ofstream reportFile;
  std::ostream* report = nullptr;
  if (s.report == "-") {
    report = &std::cout;
  } else if (!s.report.empty()) {
    reportFile.open(s.report, std::ios::trunc);
    if (!reportFile) {
      std::cerr << "skychain: cannot write report file " << s.report << "\n";
      return 2;
    }
    report = &reportFile;
  }
  long long ended = 0;
  std::vector<std::string> reportLines;
  // The level driver of the scene, or of the game scene once the loading screen has opened it:
  // seeded and listened to before its first frame.
  LevelWatch levels(engine.seed, [&](const LevelReport& r) {
    ++ended;
    reportLines.push_back(ReportLine(r));
    if (!report) return;
    *report << reportLines.back() << "\n";
    report->flush();
  });
  levels.BeforeStep(engine);
  const bool opensGame = engine.scene.FindObjectOfType<LoadSceneScript>() != nullptr;
  if (!engine.scene.FindObjectOfType<StageInitializer>() && !opensGame && (s.levels > 0 || s.autoplay)) {
    std::cerr << "skychain: scene " << scene << " has no level driver for --levels or --autoplay\n";
    return 2;
  }
  if (s.levels > 0) options.stop = [&] { return ended >= s.levels; };
  AutoPlayer bot(engine.seed);
  options.beforeFrame = [&](Engine& e) {
    levels.BeforeStep(e);
    if (s.autoplay) bot.BeforeFrame(e);
  };
  // A level limit with no way to end levels would never stop: cap the run.
  if (s.levels > 0 && options.frames == 0 && options.seconds <= 0) options.frames = 60LL * 60 * 10 * s.levels;
  // A script with no other limit plays to its last event and one second more, and any frame a
  // screenshot is asked for.
  if (options.script && options.frames == 0 && options.seconds <= 0 && s.levels == 0) {
    options.frames = options.script->LastFrame() + static_cast<std::int64_t>(std::ceil(1.0 / s.dt));
    for (const ScreenshotRequest& shot : options.screenshots) options.frames = std::max(options.frames, shot.frame);
  }
  SimDriver driver(engine);
  const auto frames = driver.Run(options);
  if (options.script && options.script->LastFrame() > engine.time.FrameCount())
    Log::Warning("input script " + s.input + ": the events after frame " + std::to_string(engine.time.FrameCount()) +
                 " were not played (the run ended there; the last is at frame " +
                 std::to_string(options.script->LastFrame()) + ")");
  engine.trace.Emit("sim_end", {{"frames", static_cast<std::int64_t>(frames)}});
  // What was asked for and not written (a full disk) fails the run.
  const bool traceWritten = engine.trace.Close();
  if (!driver.Error().empty()) {
    std::cerr << "skychain: " << driver.Error() << "\n";
    return 1;
  }
  if (!traceWritten) {
    std::cerr << "skychain: cannot write trace file " << s.trace << "\n";
    return 1;
  }
  if (report && !*report) {
    std::cerr << "skychain: cannot write report file " << s.report << "\n";
    return 1;
  }
  // Fewer levels than asked for is no success: the game could not end them.
  if (s.levels > 0 && ended < s.levels) {
    std::cerr << "skychain: sim ended after " << ended << " of the " << s.levels
              << " levels asked for: the run reached its limit of " << frames << " frames first"
              << (s.autoplay ? "" : " (no --autoplay or --input to play them)") << "\n";
    return 1;
  }
  // Unless the run was cut short on purpose, every level the recording reported must be
  // reported again: one that never ends here is a difference, not a pass.
  if (!s.replay.empty())
    return CompareWithRecording(replay, reportLines, s.frames == 0 && s.seconds <= 0 && s.levels == 0);
  return 0;
}

}  // namespace sky::cli

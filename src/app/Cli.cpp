#include "app/Cli.h"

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
#include "tools/AutoPlayer.h"
#include "game/Boot.h"
#include "tools/RegisterTools.h"
#include "tools/LevelReport.h"
#include "app/ManPage.h"
#include "tools/Replay.h"
#include "tools/StagePreview.h"
#include "tools/StartCheck.h"
#include "level/StageInitializer.h"
#include "tools/AnimTestScene.h"
#include "platform/app/PlayDriver.h"
#include "platform/app/Preview.h"
#include "platform/app/SimDriver.h"
#include "platform/app/Window.h"
#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/data/Validate.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "services/LoadSceneScript.h"

namespace sky {
namespace {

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
constexpr long long kMaxFrames = 1000000000LL;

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

// A number from `lo` to `hi`; nan, infinities and text that is not wholly a number are refused
// (the stock range checks let nan through, since every comparison with it is false).
CLI::Validator RealIn(double lo, double hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size()) return "not a number: \"" + text + "\"";
        if (!std::isfinite(v) || errno == ERANGE) return "must be a finite number, got " + text;
        if (v < lo || v > hi)
          return "must be from " + CLI::detail::to_string(lo) + " to " + CLI::detail::to_string(hi) + ", got " + text;
        return "";
      },
      "");
}

// A whole number from `lo` to `hi`, read without wrapping (a value past 2^63 is refused, not folded).
CLI::Validator IntegerIn(long long lo, long long hi) {
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        long long v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec == std::errc::result_out_of_range)
          return "must be from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " + text;
        if (ec != std::errc() || end != text.data() + text.size()) return "not a whole number: \"" + text + "\"";
        if (v < lo || v > hi)
          return "must be from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " + text;
        return "";
      },
      "");
}

// A stock check without its word in the help ("--data DIR", not "--data DIR:DIR").
CLI::Validator Unnamed(const CLI::Validator& v) { return v.description(""); }

// An option naming a folder must not be empty ("" would silently mean the default).
CLI::Validator NonEmpty() {
  return CLI::Validator([](std::string& text) -> std::string { return text.empty() ? "must not be empty" : ""; }, "");
}

// The common options of one (sub)command, with what was given on its command line.
struct CommonArgs {
  CommonOptions values;
  CLI::Option* data = nullptr;
  CLI::Option* userDir = nullptr;
  CLI::Option* config = nullptr;
  CLI::Option* offline = nullptr;
  CLI::Option* width = nullptr;
  CLI::Option* height = nullptr;
};

void AddCommon(CLI::App& app, CommonArgs& a) {
  CommonOptions& o = a.values;
  a.data = app.add_option("--data", o.dataDir, "data directory")
               ->check(NonEmpty())
               ->check(Unnamed(CLI::ExistingDirectory))
               ->type_name("DIR");
  a.userDir = app.add_option("--user-dir", o.userDir, "preferences, logs and event logs")
                  ->check(NonEmpty())
                  ->type_name("DIR");
  a.config = app.add_option("--config", o.configFile, "deployment configuration file")
                 ->check(Unnamed(CLI::ExistingFile))
                 ->type_name("FILE");
  a.offline = app.add_flag("--offline", o.offline, "start with no internet reachability");
  a.width = app.add_option("--width", o.width, "window width")->check(IntegerIn(1, 16384))->type_name("W");
  a.height = app.add_option("--height", o.height, "window height")->check(IntegerIn(1, 16384))->type_name("H");
}

// A common option given before the subcommand's name ("skychain --user-dir D sim") is parsed by
// the top level; it holds for the subcommand unless the subcommand's own line gives it too.
CommonOptions WithTopLevel(const CommonArgs& top, const CommonArgs& sub) {
  CommonOptions o = sub.values;
  const auto fromTop = [](const CLI::Option* t, const CLI::Option* s) { return t->count() > 0 && s->count() == 0; };
  if (fromTop(top.data, sub.data)) o.dataDir = top.values.dataDir;
  if (fromTop(top.userDir, sub.userDir)) o.userDir = top.values.userDir;
  if (fromTop(top.config, sub.config)) o.configFile = top.values.configFile;
  if (fromTop(top.offline, sub.offline)) o.offline = top.values.offline;
  if (fromTop(top.width, sub.width)) o.width = top.values.width;
  if (fromTop(top.height, sub.height)) o.height = top.values.height;
  return o;
}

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
      options.frames = replay.steps > 0 ? replay.steps : std::max<std::int64_t>(1, options.script->LastFrame());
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
  if (!s.replay.empty()) return CompareWithRecording(replay, reportLines, options.frames == replay.steps);
  return 0;
}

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

// One still of a scene after `frames` frames, square (the desktop icons).
int RunPreview(CommonOptions& common, const std::string& scene, int size, int frames, int stage,
               const std::string& out) {
  if (!ResolveDataDir(common)) return 2;
  std::optional<Boot> boot;
  if (!PrepareBoot(common, true, 1, false, boot)) return 2;
  Engine engine;
  boot->Build(engine);
  StagePreviewPlan plan;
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
  const bool written = stage >= 0 ? WritePreview(engine, size, out, error, StagePreviewPlan::kBands,
                                                 [&](int band) { AimStagePreview(engine, plan, band); })
                                  : WritePreview(engine, size, out, error);
  if (!written) {
    std::cerr << "skychain: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunCli(int argc, char** argv) {
  RegisterToolComponents();
  CLI::App app{"Sky Chain: a one-finger 3D arcade game", "skychain"};
  // Handled after parsing, so that it reports the data dir a --data beside it would select.
  bool version = false;
  app.add_flag("--version", version, "print the version and the data folder in use, then exit");
  app.require_subcommand(0, 1);
  // Hidden: the build writes the man page's synopsis and options with it.
  bool manPage = false;
  app.add_flag("--man-page", manPage, "")->group("");

  CommonArgs playArgs, simArgs, topArgs;
  CommonOptions& topCommon = topArgs.values;
  SimCliOptions sim;
  std::string validateDir;

  AddCommon(app, topArgs);
  CLI::App* play = app.add_subcommand("play", "play in a window (the default)");
  AddCommon(*play, playArgs);
  std::string playScene;
  play->add_option("--scene", playScene, "scene to start in (default: the boot scene)")->type_name("NAME");

  CLI::App* simCmd = app.add_subcommand("sim", "run headless at a fixed frame time");
  AddCommon(*simCmd, simArgs);
  auto* framesOpt = simCmd->add_option("--frames", sim.frames, "frames to run")->check(IntegerIn(1, kMaxFrames))->type_name("N");
  simCmd->add_option("--seconds", sim.seconds, "game seconds to run")
      ->type_name("S")
      ->check(RealIn(1e-6, kMaxFrames / 60.0))
      ->excludes(framesOpt);
  simCmd->add_option("--dt", sim.dt, "frame time in seconds")->check(RealIn(0.0001, 1.0 / 3.0))->type_name("S");
  auto* hzOpt = simCmd
                    ->add_option("--display-hz", sim.displayHz,
                                 "run steps through the play loop's clock with display frames of 1/HZ s")
                    ->check(RealIn(1.0, 1000.0))
                    ->type_name("HZ");
  simCmd
      ->add_option("--display-jitter", sim.displayJitter,
                   "with --display-hz: vary each display frame by up to this fraction")
      ->check(RealIn(0.0, 0.95))
      ->type_name("F")
      ->needs(hzOpt);
  auto* replayOpt = simCmd->add_option("--replay", sim.replay, "play a run recorded by play (replays/ in the user dir)")
                        ->check(Unnamed(CLI::ExistingFile))
                        ->type_name("FILE");
  simCmd->add_option("--input", sim.input, "script of pointer and device events")
      ->check(Unnamed(CLI::ExistingFile))
      ->type_name("FILE")
      ->excludes(replayOpt);
  simCmd->add_option("--trace", sim.trace, "write one JSON line per notable event (FILE or -)")->type_name("FILE|-");
  simCmd->add_option("--screenshot", sim.screenshots, "write a PNG of frame FRAME to FILE (FRAME:FILE, repeatable)")
      ->type_name("FRAME:FILE");
  simCmd
      ->add_option("--scene", sim.scene,
                   "scene to run (default: the boot scene, LoadingScene; AnimTest: the animation test scene)")
      ->type_name("NAME")
      ->excludes(replayOpt);
  // Bounded so that the frame cap worked out from it (ten minutes a level) stays in range.
  simCmd->add_option("--levels", sim.levels, "stop after N ended levels")
      ->check(IntegerIn(1, 1000000000LL))
      ->type_name("N");
  simCmd->add_option("--report", sim.report, "write one JSON line per ended level (FILE or -)")->type_name("FILE|-");
  simCmd->add_flag("--autoplay", sim.autoplay, "let the built-in bot play")->excludes(replayOpt);
  simCmd->add_option("--seed", sim.seed, "seed of the bot's and the game's random choices")
      ->check(IntegerIn(0, 4294967295LL))
      ->type_name("N")
      ->excludes(replayOpt);

  CLI::App* preview = app.add_subcommand("preview", "draw a square still of a scene to a PNG (the icons)");
  CommonArgs previewArgs;
  AddCommon(*preview, previewArgs);
  std::string previewScene = "Icon", previewOut;
  int previewSize = 256, previewFrames = 30;
  preview->add_option("--scene", previewScene, "scene to draw (default Icon)")->type_name("NAME");
  preview->add_option("--size", previewSize, "width and height in pixels")->check(Unnamed(CLI::Range(1, 1024)))->type_name("N");
  preview->add_option("--frames", previewFrames, "frames to run before drawing")->check(Unnamed(CLI::Range(0, 3600)))->type_name("N");
  int previewStage = -1;
  preview->add_option("--stage", previewStage, "draw this stage of the game scene from above, in strips, instead")
      ->check(Unnamed(CLI::NonNegativeNumber))
      ->type_name("N");
  preview->add_option("file", previewOut, "PNG file to write")->required()->type_name("FILE");

  CLI::App* validate = app.add_subcommand("validate", "check every data file");
  validate->add_option("dir", validateDir, "data directory (default: the one in use)")->type_name("DIR");
  std::string validateConfig;
  validate->add_option("--config", validateConfig, "deployment configuration file to check over the data dir's")
      ->check(Unnamed(CLI::ExistingFile))
      ->type_name("FILE");

  LevelReportOptions reportOptions;
  CLI::App* reportCmd = app.add_subcommand("report", "play every stage with the bot and tabulate the results");
  reportCmd->add_option("--data", reportOptions.dataDir, "data directory")
      ->check(Unnamed(CLI::ExistingDirectory))
      ->type_name("DIR");
  reportCmd->add_option("--seeds", reportOptions.seeds, "runs per stage (seeds 1 to N)")
      ->check(Unnamed(CLI::Range(1, 1000)))
      ->type_name("N");
  reportCmd->add_option("--jobs", reportOptions.jobs, "worker processes (default: one per core)")
      ->check(Unnamed(CLI::Range(1, 256)))
      ->type_name("J");
  reportCmd->add_option("--first", reportOptions.firstStage, "first stage index")
      ->check(Unnamed(CLI::NonNegativeNumber))
      ->type_name("I");
  reportCmd->add_option("--last", reportOptions.lastStage, "last stage index")
      ->check(Unnamed(CLI::NonNegativeNumber))
      ->type_name("I");
  reportCmd->add_option("--json", reportOptions.json, "also write the report as JSON (FILE, or - for JSON only)")
      ->type_name("FILE|-");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "skychain: " << e.what() << "\n";
    return 2;
  }

  if (manPage) {
    WriteManPage(app, std::cout);
    return 0;
  }
  if (version) {
    std::cout << VersionText(topCommon.dataDir) << "\n";
    return 0;
  }
  if (simCmd->parsed()) {
    CommonOptions simCommon = WithTopLevel(topArgs, simArgs);
    return RunSim(simCommon, sim);
  }
  if (preview->parsed()) {
    CommonOptions previewCommon = WithTopLevel(topArgs, previewArgs);
    return RunPreview(previewCommon, previewScene, previewSize, previewFrames, previewStage, previewOut);
  }
  if (reportCmd->parsed()) {
    CommonOptions reportCommon;
    reportCommon.dataDir = reportOptions.dataDir.empty() ? topCommon.dataDir : reportOptions.dataDir;
    if (!ResolveDataDir(reportCommon)) return 2;
    reportOptions.dataDir = reportCommon.dataDir;
    return RunLevelReport(reportOptions, std::cout, std::cerr);
  }
  if (validate->parsed()) {
    if (!validateDir.empty()) topCommon.dataDir = validateDir;
    if (validateConfig.empty()) validateConfig = topCommon.configFile;
    if (!ResolveDataDir(topCommon)) return 2;
    // Beside each file on its own, what starting the game from this data dir needs.
    AddDataValidator(ValidateGameStart);
    return RunValidate(topCommon.dataDir, std::cout, std::cerr, validateConfig);
  }
  CommonOptions playCommon = play->parsed() ? WithTopLevel(topArgs, playArgs) : topCommon;
  return RunPlay(playCommon, playScene);
}

}  // namespace sky

/*
 * Declares the command line with CLI11, parses it and hands the result to one command. The options
 * are bound to local variables of RunCli, which the parser fills in, so those variables have to
 * live until parsing is done. The common options exist both at the top level and on play, sim and
 * preview; WithTopLevel merges the two sets after parsing. Range and format errors are caught by
 * the validators while parsing, before a command starts. Without a subcommand the game is played.
 */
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

namespace sky {
using namespace cli;
namespace {

// A number from `lo` to `hi`; nan, infinities and text that is not wholly a number are refused
// (the stock range checks let nan through, since every comparison with it is false).
CLI::Validator RealIn(double lo, double hi) {
  // A CLI11 validator returns an empty string to accept the text and a message to refuse it.
  return CLI::Validator(
      [lo, hi](std::string& text) -> std::string {
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so a value left by
        // an earlier call would look like a failure here.
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        // The end pointer must reach the end of the text: "1.5x" stops at the x and is refused.
        // Empty text needs its own test, because there the end pointer equals the end of the text.
        if (text.empty() || end != text.c_str() + text.size()) return "not a number: \"" + text + "\"";
        // ERANGE also refuses a number too small to represent, such as 1e-400, which is finite and
        // would otherwise pass as about 0.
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
        // from_chars takes no leading blanks and no plus sign, so "+5" is refused as not a number;
        // "1.5" stops at the point and is refused by the end test below.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // Tested before the general error, so that a number too long for 64 bits is reported as
        // out of range and not as malformed text.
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
  // The values alone cannot tell a given option from its default, so the option pointers are kept
  // to ask for their count after parsing. The CLI::App owns the options, and the pointers are
  // valid only while it lives.
  CommonOptions values;
  CLI::Option* data = nullptr;
  CLI::Option* userDir = nullptr;
  CLI::Option* config = nullptr;
  CLI::Option* offline = nullptr;
  CLI::Option* width = nullptr;
  CLI::Option* height = nullptr;
};

// CLI11 keeps references to the fields of `a`, so `a` must stay in place until parsing has
// finished. Each command needs its own CommonArgs; sharing one would lose which command line gave
// a value.
void AddCommon(CLI::App& app, CommonArgs& a) {
  CommonOptions& o = a.values;
  a.data = app.add_option("--data", o.dataDir, "data directory")
               ->check(NonEmpty())
               ->check(Unnamed(CLI::ExistingDirectory))
               ->type_name("DIR");
  // Only emptiness is checked, unlike --data, so the folder need not exist yet.
  a.userDir =
      app.add_option("--user-dir", o.userDir, "preferences, logs and event logs")->check(NonEmpty())->type_name("DIR");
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
  // With "--width 800 sim" the width is 800; with "--width 800 sim --width 600" the subcommand's
  // 600 stays. An option given in neither place keeps the default from the subcommand's values.
  const auto fromTop = [](const CLI::Option* t, const CLI::Option* s) { return t->count() > 0 && s->count() == 0; };
  if (fromTop(top.data, sub.data)) o.dataDir = top.values.dataDir;
  if (fromTop(top.userDir, sub.userDir)) o.userDir = top.values.userDir;
  if (fromTop(top.config, sub.config)) o.configFile = top.values.configFile;
  if (fromTop(top.offline, sub.offline)) o.offline = top.values.offline;
  if (fromTop(top.width, sub.width)) o.width = top.values.width;
  if (fromTop(top.height, sub.height)) o.height = top.values.height;
  return o;
}

}  // namespace

int RunCli(int argc, char** argv) {
  RegisterToolComponents();
  CLI::App app{"Sky Chain: a one-finger 3D arcade game", "skychain"};
  // Handled after parsing, so that it reports the data dir a --data beside it would select.
  bool version = false;
  app.add_flag("--version", version, "print the version and the data folder in use, then exit");
  // At most one subcommand, so the parsed() tests below cannot compete with each other.
  app.require_subcommand(0, 1);
  // Hidden: the build writes the man page's synopsis and options with it.
  bool manPage = false;
  // The empty group name is what keeps the flag out of the help.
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
  // Kept in a variable because --seconds excludes it: the length of a run is given in frames or in
  // seconds, not both.
  auto* framesOpt =
      simCmd->add_option("--frames", sim.frames, "frames to run")->check(IntegerIn(1, kMaxFrames))->type_name("N");
  // The upper bound is the time that kMaxFrames frames take at 60 frames a second.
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
  // The fraction stays below 1 so that a display frame shortened by all of it still has a positive
  // length: at 50 HZ, 20 ms less 95 percent leaves 1 ms. The option means nothing without a
  // display rate, hence the needs.
  simCmd
      ->add_option("--display-jitter", sim.displayJitter,
                   "with --display-hz: vary each display frame by up to this fraction")
      ->check(RealIn(0.0, 0.95))
      ->type_name("F")
      ->needs(hzOpt);
  // --input, --scene, --autoplay and --seed each exclude this option, so a recorded run cannot be
  // mixed with another source of input or another start. A new option that changes the course of a
  // run should be considered for the same rule.
  auto* replayOpt = simCmd->add_option("--replay", sim.replay, "play a run recorded by play (replays/ in the user dir)")
                        ->check(Unnamed(CLI::ExistingFile))
                        ->type_name("FILE");
  simCmd->add_option("--input", sim.input, "script of pointer and device events")
      ->check(Unnamed(CLI::ExistingFile))
      ->type_name("FILE")
      ->excludes(replayOpt);
  simCmd->add_option("--trace", sim.trace, "write one JSON line per notable event (FILE or -)")->type_name("FILE|-");
  // The FRAME:FILE form is not checked here; the texts are passed on to the sim command as given.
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
  // The upper bound is 2^32 - 1, the largest value a 32-bit unsigned seed can hold.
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
  preview->add_option("--size", previewSize, "width and height in pixels")
      ->check(Unnamed(CLI::Range(1, 1024)))
      ->type_name("N");
  // Zero is allowed here, unlike the frame count of sim, which starts at 1.
  preview->add_option("--frames", previewFrames, "frames to run before drawing")
      ->check(Unnamed(CLI::Range(0, 3600)))
      ->type_name("N");
  // -1 stands for "not given". The check refuses negative numbers on the command line, so it
  // cannot be confused with a real stage, and stage 0 stays usable.
  int previewStage = -1;
  preview->add_option("--stage", previewStage, "draw this stage of the game scene from above, in strips, instead")
      ->check(Unnamed(CLI::NonNegativeNumber))
      ->type_name("N");
  preview->add_option("file", previewOut, "PNG file to write")->required()->type_name("FILE");

  CLI::App* validate = app.add_subcommand("validate", "check every data file");
  // validate does not take the common options; its folder is a positional argument, and its
  // --config is separate from the top level's. Both fall back to the top-level values after
  // parsing.
  validate->add_option("dir", validateDir, "data directory (default: the one in use)")->type_name("DIR");
  std::string validateConfig;
  validate->add_option("--config", validateConfig, "deployment configuration file to check over the data dir's")
      ->check(Unnamed(CLI::ExistingFile))
      ->type_name("FILE");

  LevelReportOptions reportOptions;
  CLI::App* reportCmd = app.add_subcommand("report", "play every stage with the bot and tabulate the results");
  // Of the common options, report declares only --data; it has no user dir, window size or offline
  // flag of its own.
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
    // CLI11 reports a help request by throwing, and its help exceptions derive from ParseError.
    // They must therefore be caught first, or --help would end as a usage error with code 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Prints the help text and returns CLI11's code for success, 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Not passed to app.exit, whose own error codes differ from the 2 this program returns for bad
    // usage.
    std::cerr << "skychain: " << e.what() << "\n";
    return 2;
  }

  // Runs only now because the page is written from `app`, which by this point holds every option
  // and subcommand. This and --version come before the commands, so a subcommand given beside
  // either flag is not run.
  if (manPage) {
    WriteManPage(app, std::cout);
    return 0;
  }
  if (version) {
    std::cout << VersionText(topCommon.dataDir) << "\n";
    return 0;
  }
  if (simCmd->parsed()) {
    // The merge has to follow parsing, since it relies on the options' counts.
    CommonOptions simCommon = WithTopLevel(topArgs, simArgs);
    return RunSim(simCommon, sim);
  }
  if (preview->parsed()) {
    CommonOptions previewCommon = WithTopLevel(topArgs, previewArgs);
    return RunPreview(previewCommon, previewScene, previewSize, previewFrames, previewStage, previewOut);
  }
  if (reportCmd->parsed()) {
    CommonOptions reportCommon;
    // The report's own --data wins over one given before the subcommand. If both are empty,
    // ResolveDataDir searches for the folder, or prints why it found none, and the program ends
    // with 2.
    reportCommon.dataDir = reportOptions.dataDir.empty() ? topCommon.dataDir : reportOptions.dataDir;
    if (!ResolveDataDir(reportCommon)) return 2;
    reportOptions.dataDir = reportCommon.dataDir;
    return RunLevelReport(reportOptions, std::cout, std::cerr);
  }
  if (validate->parsed()) {
    // The positional folder replaces a top-level --data.
    if (!validateDir.empty()) topCommon.dataDir = validateDir;
    // May still be empty afterwards, when no --config was given in either place.
    if (validateConfig.empty()) validateConfig = topCommon.configFile;
    if (!ResolveDataDir(topCommon)) return 2;
    // Beside each file on its own, what starting the game from this data dir needs.
    AddDataValidator(ValidateGameStart);
    // The start check has to be added before this call to take part in it.
    return RunValidate(topCommon.dataDir, std::cout, std::cerr, validateConfig);
  }
  // Without the word play, its options were never parsed: the top-level values are used as they
  // are and playScene stays empty, which means the boot scene.
  CommonOptions playCommon = play->parsed() ? WithTopLevel(topArgs, playArgs) : topCommon;
  return RunPlay(playCommon, playScene);
}

}  // namespace sky

#include "app/Cli.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/GameRegistry.h"
#include "platform/anim/AnimTestScene.h"
#include "platform/app/SimDriver.h"
#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/data/Validate.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

struct CommonOptions {
  std::string dataDir = SKY_DEFAULT_DATA_DIR;
  std::string userDir;
  std::string configFile;
  bool offline = false;
  int width = 540;
  int height = 960;
};

struct SimCliOptions {
  long long frames = 0;
  double seconds = 0;
  float dt = 1.0f / 60.0f;
  std::string input;
  std::string trace;
  std::string scene;
};

void AddCommon(CLI::App& app, CommonOptions& o) {
  app.add_option("--data", o.dataDir, "data directory")->check(CLI::ExistingDirectory);
  app.add_option("--user-dir", o.userDir, "preferences, logs and event logs");
  app.add_option("--config", o.configFile, "deployment configuration file")->check(CLI::ExistingFile);
  app.add_flag("--offline", o.offline, "start with no internet reachability");
  app.add_option("--width", o.width, "window width")->check(CLI::PositiveNumber);
  app.add_option("--height", o.height, "window height")->check(CLI::PositiveNumber);
}

std::string DefaultUserDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/skychain";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/skychain";
  return ".skychain";
}

// Prepares the user dir and the log file; false (with a line on stderr) if the dir is unusable.
bool PrepareUserDir(CommonOptions& o) {
  if (o.userDir.empty()) o.userDir = DefaultUserDir();
  std::error_code ec;
  std::filesystem::create_directories(o.userDir, ec);
  if (ec) {
    std::cerr << "skychain: cannot create user dir " << o.userDir << ": " << ec.message() << "\n";
    return false;
  }
  if (!Log::OpenFile(o.userDir)) Log::Warning("cannot open the log file in " + o.userDir);
  return true;
}

void Configure(Engine& engine, const CommonOptions& o) {
  engine.dataDir = o.dataDir;
  engine.userDir = o.userDir;
  engine.online = !o.offline;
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

int RunSim(CommonOptions& common, const SimCliOptions& s) {
  SimOptions options;
  options.frames = s.frames;
  options.seconds = s.seconds;
  options.dt = s.dt;
  if (!s.input.empty()) {
    std::string error;
    options.script = InputScript::Load(s.input, error);
    if (!options.script) {
      std::cerr << "skychain: " << error << "\n";
      return 2;
    }
  }
  if (!PrepareUserDir(common)) return 2;
  Engine engine;
  Configure(engine, common);
  InstallSceneLoader(engine);
  if (s.trace == "-") {
    engine.trace.OpenStream(std::cout);
  } else if (!s.trace.empty() && !engine.trace.OpenFile(s.trace)) {
    std::cerr << "skychain: cannot write trace file " << s.trace << "\n";
    return 2;
  }
  if (s.trace == "-") Log::SetConsoleLevel(LogLevel::Error);  // keep stdout to JSON lines
  if (!s.scene.empty() && !LoadSimScene(engine, s.scene)) return 2;
  SimDriver driver(engine);
  const auto frames = driver.Run(options);
  engine.trace.Emit("sim_end", {{"frames", static_cast<std::int64_t>(frames)}});
  engine.trace.Close();
  return 0;
}

int RunPlay(CommonOptions& common) {
  (void)common;
  std::cerr << "skychain: play needs the renderer, which this build does not have yet; try `skychain sim`\n";
  return 1;
}

}  // namespace

int RunCli(int argc, char** argv) {
  RegisterGameComponents();
  CLI::App app{"Sky Chain: a one-finger 3D arcade game", "skychain"};
  app.set_version_flag("--version", std::string("skychain ") + SKY_VERSION);
  app.require_subcommand(0, 1);

  CommonOptions playCommon, simCommon, topCommon;
  SimCliOptions sim;
  std::string validateDir;

  AddCommon(app, topCommon);
  CLI::App* play = app.add_subcommand("play", "play in a window (the default)");
  AddCommon(*play, playCommon);

  CLI::App* simCmd = app.add_subcommand("sim", "run headless at a fixed frame time");
  AddCommon(*simCmd, simCommon);
  auto* framesOpt = simCmd->add_option("--frames", sim.frames, "frames to run")->check(CLI::PositiveNumber);
  simCmd->add_option("--seconds", sim.seconds, "game seconds to run")->check(CLI::PositiveNumber)->excludes(framesOpt);
  simCmd->add_option("--dt", sim.dt, "frame time in seconds")->check(CLI::Range(0.0001, 1.0 / 3.0));
  simCmd->add_option("--input", sim.input, "script of pointer and device events");
  simCmd->add_option("--trace", sim.trace, "write one JSON line per notable event (FILE or -)");
  simCmd->add_option("--scene", sim.scene, "scene to run (AnimTest: the animation test scene)");

  CLI::App* validate = app.add_subcommand("validate", "check every data file");
  validate->add_option("dir", validateDir, "data directory");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "skychain: " << e.what() << "\n";
    return 2;
  }

  if (simCmd->parsed()) return RunSim(simCommon, sim);
  if (validate->parsed())
    return RunValidate(validateDir.empty() ? topCommon.dataDir : validateDir, std::cout, std::cerr);
  return RunPlay(play->parsed() ? playCommon : topCommon);
}

}  // namespace sky

#pragma once
// Starting a game: every program that runs the game (sim, play, tests, benchmarks) builds its
// engine here, from one settings struct, in one written order. So the order of the services'
// frame hooks is fixed by this file, not by whoever first asks for a service.
#include <string>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/DeploymentConfig.h"

namespace sky {

class Engine;

struct BootSettings {
  /// Scenes, templates, physics layers and the default deployment configuration; empty: the one
  /// found beside the executable.
  std::string dataDir;
  /// Preferences, logs and event logs; created when missing. Empty: kept in memory only.
  std::string userDir;
  /// Deployment configuration laid over `dataDir`/config.json key by key (--config); "" for none.
  std::string configFile;
  /// No window: the sim driver, tests and benchmarks. Asynchronous calls then land at fixed frames.
  bool headless = true;
  /// Seed of the run's random choices (the level driver's, the bot's, the ad network's).
  unsigned seed = 1;
  /// Starts with no internet reachability (--offline).
  bool offline = false;
};

class Boot {
 public:
  /// Reads the deployment configuration and the physics layers and makes the user dir. Nothing
  /// is built yet, so a caller can refuse bad settings before it opens anything.
  explicit Boot(BootSettings settings);

  /// Every reason the game cannot start (a refused configuration or physics layer table, an
  /// unusable user dir); the command line prints them and exits with 2.
  const std::vector<DataError>& Errors() const { return _errors; }
  bool Ok() const { return _errors.empty(); }
  const BootSettings& Settings() const { return _settings; }
  const DeploymentConfig& Config() const { return _config; }

  /// Builds a newly constructed `engine` (its trace may already be open), only when Ok(), in
  /// this order:
  ///  1. its settings: data dir, user dir, headless, reachability, seed, deployment configuration;
  ///  2. asynchronous calls: at fixed frames when headless, on arrival when windowed;
  ///  3. the preferences store (and the player's consent, when an earlier launch stored it), the
  ///     physics layers, the template library;
  ///  4. the services with frame hooks, in the order of the frame: UI routing, physics, tweens,
  ///     animation, effects, cameras, sound;
  ///  5. the SDK stand-ins: the ad network (seeded), haptics, URL opening, progression and event
  ///     analytics, the remote-configuration client;
  ///  6. the scene loader, so scenes load from the data dir.
  void Build(Engine& engine) const;

 private:
  BootSettings _settings;
  DeploymentConfig _config;
  std::vector<DataError> _errors;
};

/// Boot and Build in one (tests, benchmarks): false, with every error logged, when the settings
/// are refused; the engine is then left as constructed.
bool BootEngine(Engine& engine, const BootSettings& settings);

}  // namespace sky

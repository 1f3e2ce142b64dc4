#include "game/Boot.h"

#include <sys/stat.h>

#include <filesystem>

#include "level/PendingClear.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"
#include "platform/core/UserDir.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/data/SceneLoader.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/device/UrlOpener.h"
#include "platform/fx/Audio.h"
#include "platform/fx/EffectsSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PrefsService.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/Haptics.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/analytics/AnalyticsSdk.h"
#include "platform/sdk/remoteconfig/RemoteConfigClient.h"
#include "platform/tween/TweenSystem.h"
#include "platform/ui/UiSystem.h"
#include "services/GDPRManager.h"

namespace sky {

Boot::Boot(BootSettings settings) : _settings(std::move(settings)) {
  if (_settings.dataDir.empty()) {
    _settings.dataDir = FindDataDir().dir;
    if (_settings.dataDir.empty()) {
      _errors.push_back({ExecutableDir(), "", "no data folder found beside the executable; pass --data DIR"});
      return;
    }
  }
  LoadDeploymentConfig(_settings.dataDir, _settings.configFile, _config, _errors);
  // A broken layer table would leave every layer meeting every other: refused, not played on.
  const std::string physics = _settings.dataDir + "/physics.json";
  DataError layers;
  if (std::filesystem::exists(physics) && !LoadLayerTable(physics, layers)) _errors.push_back(layers);
  if (!_errors.empty() || _settings.userDir.empty()) return;
  // What the game writes (progress, event logs, caches, its log) is the player's own: files 0600
  // and folders 0700, whatever umask the game was started with.
  ::umask(077);
  std::string error;
  if (!CreateUserDir(_settings.userDir, error))
    _errors.push_back({_settings.userDir, "", "cannot create the user dir: " + error});
  else
    MakeUserDirPrivate(_settings.userDir);
}

void Boot::Build(Engine& engine) const {
  // 1. Settings, before any service reads them.
  engine.dataDir = _settings.dataDir;
  engine.userDir = _settings.userDir;
  engine.headless = _settings.headless;
  engine.online = !_settings.offline;
  engine.seed = _settings.seed;
  engine.SetConfig(_config);
  // 2. Asynchronous calls.
  engine.calls.SetMode(_settings.headless ? CallMode::Sim : CallMode::Play);
  // 3. Stores and data.
  // A level cleared when the game last closed (on its panel, or during its ad) counts before the
  // game scene reads the store.
  PendingClear::ApplyAtLaunch(engine.Get<PrefsService>().Store());
  // A consent stored by an earlier launch holds from the first frame of the loading scene on;
  // without it nothing leaves the device until the consent screen's accept.
  if (engine.Get<PrefsService>().Store().HasKey(GDPRManager::KEY)) engine.Get<Consent>().Give();
  engine.Get<PhysicsLayers>();
  engine.Get<TemplateLibrary>();
  // 4. Services with frame hooks.
  engine.Get<UiSystem>();
  engine.Get<PhysicsWorld>();
  engine.Get<TweenSystem>();
  engine.Get<AnimationSystem>();
  engine.Get<EffectsSystem>();
  engine.Get<CameraRegistry>();
  engine.Get<Audio>();
  // 5. SDK stand-ins. The ad network's outcomes repeat with the run's seed.
  engine.Get<AdNetwork>().SetSeed(_settings.seed);
  engine.Get<Haptics>();
  engine.Get<UrlOpener>();
  engine.Get<ProgressionAnalytics>();
  engine.Get<EventAnalytics>();
  engine.Get<RemoteConfigClient>();
  // 6. Scenes.
  InstallSceneLoader(engine);
}

bool BootEngine(Engine& engine, const BootSettings& settings) {
  const Boot boot(settings);
  for (const DataError& e : boot.Errors()) Log::Error(e.Format());
  if (!boot.Ok()) return false;
  boot.Build(engine);
  return true;
}

}  // namespace sky

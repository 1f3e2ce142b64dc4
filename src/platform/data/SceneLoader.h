#pragma once
// Loading scenes from data/scenes/<Name>.json.
#include <string>

#include "platform/scene/Engine.h"

namespace sky {

/// Builds scenes/`name`.json of `dataDir` into `scene`. The whole file (and every template it
/// names) is checked first: on any error nothing is built, every error is logged, `error` (if
/// given) gets the first, and the result is false.
bool LoadScene(Scene& scene, const std::string& dataDir, const std::string& name, std::string* error = nullptr);

/// Makes LoadScene, from the engine's data dir, the engine's scene loader (Scene::LoadNow,
/// Scene::RequestLoad).
void InstallSceneLoader(Engine& engine);

}  // namespace sky

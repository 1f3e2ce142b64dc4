/*
 * Compiles a scene file into a Prototype and builds it into the scene only if that succeeds, so
 * errors in the file leave the scene as it was. InstallSceneLoader makes the same path the
 * engine's own loader.
 */
#include "platform/data/SceneLoader.h"

#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/data/TemplateLibrary.h"

namespace sky {

bool LoadScene(Scene& scene, const std::string& dataDir, const std::string& name, std::string* error) {
  Engine& engine = scene.GetEngine();
  // The engine's library keeps the templates for spawning later; another dir gets its own.
  std::unique_ptr<TemplateLibrary> other;
  // Points at the engine's library or at `other`, which is declared outside the branch so that it
  // outlives the compile below.
  TemplateLibrary* lib = nullptr;
  if (dataDir == engine.dataDir) {
    lib = &engine.Get<TemplateLibrary>();
  } else {
    other = std::make_unique<TemplateLibrary>(dataDir);
    lib = other.get();
  }
  std::vector<DataError> errors;
  const std::unique_ptr<Prototype> proto = lib->CompileScene(name, errors);
  if (!proto) {
    for (const DataError& e : errors) Log::Error(e.Format());
    Log::Error("Scene.Load: cannot load scene \"" + name + "\" (" + std::to_string(errors.size()) +
               (errors.size() == 1 ? " error)" : " errors)"));
    if (error) *error = errors.empty() ? "cannot load scene \"" + name + "\"" : errors.front().Format();
    return false;
  }
  Scene::BuildScope scope(scene);
  Instantiate(scene, *proto);
  engine.trace.Emit("scene", {{"name", name}, {"nodes", proto->nodes.size()}});
  return true;
}

// The lambda reads engine.dataDir at each load, and passes no `error`, so the details of a failure
// reach only the log.
void InstallSceneLoader(Engine& engine) {
  engine.scene.SetLoader(
      [&engine](Scene& scene, const std::string& name) { return LoadScene(scene, engine.dataDir, name); });
}

}  // namespace sky

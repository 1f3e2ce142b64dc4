/*
 * Follows the scenes from the boot scene onward, looking only at their compiled prototypes. A
 * scene's loading script names the next one, and the walk ends at a scene with a level driver, at
 * a fault, or where the chain stops or loops back. Faults are appended to the caller's list, and
 * the return value counts the scenes tried, a failed compile included.
 */
#include "tools/StartCheck.h"

#include <set>

#include "level/StageDataListM.h"
#include "level/StageInitializer.h"
#include "platform/data/DataFiles.h"
#include "platform/data/Prototype.h"
#include "platform/data/TemplateLibrary.h"
#include "services/LoadSceneScript.h"

namespace sky {
namespace {

std::string SceneFile(const std::string& name) { return "scenes/" + name + ".json"; }

template <class T>
bool Is(const ProtoComponent& c) {
  // Matches the exact type, so a derived component does not count, and a component without a type
  // matches nothing.
  return c.type && c.type->type == std::type_index(typeid(T));
}

const ProtoField* FindField(const ProtoComponent& c, const std::string& name) {
  for (const ProtoField& f : c.fields)
    if (f.field && f.field->name == name) return &f;
  return nullptr;
}

}  // namespace

int ValidateGameStart(const std::string& dataDir, std::vector<DataError>& errors) {
  TemplateLibrary lib(dataDir);
  return CheckGameStart(lib, dataDir, errors);
}

int CheckGameStart(TemplateLibrary& lib, const std::string& dataDir, std::vector<DataError>& errors) {
  // The scene sim and play start in when none is named.
  std::string scene;
  // The order decides: LoadingScene wins when both files exist.
  for (const char* candidate : {"LoadingScene", "GameScene"})
    if (scene.empty() && DataFileExists(dataDir, SceneFile(candidate))) scene = candidate;
  if (scene.empty()) {
    errors.push_back(
        {"scenes", "", "no boot scene (LoadingScene.json or GameScene.json), so sim and play cannot start"});
    return 0;
  }
  const std::string boot = scene;
  std::set<std::string> seen;
  int files = 0;
  bool levels = false;
  // A name already in the set ends the walk, so a loading screen that opens itself is read once
  // and then reported below as reaching no driver.
  while (!scene.empty() && seen.insert(scene).second) {
    const std::string file = SceneFile(scene);
    ++files;
    std::vector<DataError> sceneErrors;
    const auto proto = lib.CompileScene(scene, sceneErrors);
    // The game would stop at this scene (validate names these once, with the file itself).
    if (!proto) {
      errors.insert(errors.end(), sceneErrors.begin(), sceneErrors.end());
      return files;
    }
    std::string next;
    // Gathered over the whole scene before judging, since the driver and its list may sit on
    // different nodes in either order.
    bool driver = false, list = false, stages = false;
    for (const ProtoNode& node : proto->nodes) {
      for (const ProtoComponent& c : node.components) {
        driver = driver || Is<StageInitializer>(c);
        if (Is<StageDataListM>(c)) {
          list = true;
          const ProtoField* datas = FindField(c, "CreateDatas");
          stages = stages || (datas && !datas->value.items.empty());
        }
        if (Is<LoadSceneScript>(c) && next.empty()) {
          const ProtoField* target = FindField(c, "_firstGameSceneName");
          next = target ? target->value.s : LoadSceneScript::kDefaultFirstGameScene;
          // The name is checked before it is made into a path, and one with a slash is refused
          // whether or not such a file exists.
          if (!IsSafeDataName(next) || next.find('/') != std::string::npos ||
              !DataFileExists(dataDir, SceneFile(next))) {
            errors.push_back(
                {file, "", "the loading screen opens scene \"" + next + "\", and there is no " + SceneFile(next)});
            return files;
          }
        }
      }
    }
    if (driver) {
      levels = true;
      if (!list || !stages)
        errors.push_back({file, "",
                          "the level driver has no stage list (a StageDataListM with stages), so no level "
                          "can be built"});
      break;
    }
    scene = next;
  }
  // Filed under the boot scene, because `scene` has moved on by now.
  if (!levels)
    errors.push_back(
        {SceneFile(boot), "", "no scene reached from the boot scene has a level driver (StageInitializer)"});
  return files;
}

}  // namespace sky

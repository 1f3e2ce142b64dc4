/*
 * Checks that ValidateGameStart accepts the source data dir and reports exactly one, precisely
 * worded error for each broken variant of it. The JSON helpers edit scenes in place, and a table
 * pairs each fault with the line it must produce. Each case gets its own temporary copy of the
 * data, so faults never add up and the source dir is only read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/StartCheck.h"

namespace sky {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Edits a scene of a data dir as JSON.
void EditScene(const fs::path& data, const std::string& name, const std::function<void(json&)>& edit) {
  const fs::path file = data / "scenes" / (name + ".json");
  json scene = json::parse(std::ifstream(file));
  // The stream that read the file was a temporary, closed by now, so the same path can be
  // truncated and rewritten below.
  edit(scene);
  std::ofstream(file, std::ios::trunc) << scene.dump(1);
}

// Every component of every node (children included) that `keep` refuses is taken out.
void RemoveComponents(json& nodes, const std::function<bool(const json&)>& drop) {
  for (json& node : nodes) {
    if (node.contains("components")) {
      // Components for which `drop` returns true are not copied; a node that loses them all keeps
      // an empty array, not a missing key.
      json kept = json::array();
      for (const json& c : node["components"])
        if (!drop(c)) kept.push_back(c);
      node["components"] = kept;
    }
    if (node.contains("children")) RemoveComponents(node["children"], drop);
  }
}

// Depth-first search that checks a node's own components before its children and returns the first
// match, or null. The pointer reaches into the document itself, so writing through it edits the
// scene; it is good only until the array holding it changes.
json* FindComponent(json& nodes, const std::string& type) {
  for (json& node : nodes) {
    if (node.contains("components"))
      for (json& c : node["components"])
        if (c.value("type", "") == type) return &c;
    if (node.contains("children"))
      if (json* found = FindComponent(node["children"], type)) return found;
  }
  return nullptr;
}

// The shipped data starts; each fault planted in a copy of it stops the game before its first
// level, and the check names the file.
TEST(StartCheck, TheShippedDataStartsAndEachMissingPieceIsNamed) {
  std::vector<DataError> errors;
  EXPECT_EQ(ValidateGameStart(SKY_SOURCE_DATA_DIR, errors), 2);
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(errors.empty()) << errors.front().Format();

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    // Compared whole with Format(), so a change of wording or path breaks the case.
    std::string line;
  };
  const Case cases[] = {
      {"no boot scene",
       [](const fs::path& d) {
         // Both go: with only GameScene.json removed, the next case expects a different error,
         // raised from the loading screen.
         fs::remove(d / "scenes/LoadingScene.json");
         fs::remove(d / "scenes/GameScene.json");
       },
       "scenes: no boot scene (LoadingScene.json or GameScene.json), so sim and play cannot start"},
      {"the game scene gone", [](const fs::path& d) { fs::remove(d / "scenes/GameScene.json"); },
       "scenes/LoadingScene.json: the loading screen opens scene \"GameScene\", and there is no scenes/GameScene.json"},
      {"a loading screen that leaves the scenes folder",
       [](const fs::path& d) {
         EditScene(d, "LoadingScene", [](json& s) {
           (*FindComponent(s["nodes"], "LoadSceneScript"))["_firstGameSceneName"] = "../templates/ui/clear_panel";
         });
       },
       "scenes/LoadingScene.json: the loading screen opens scene \"../templates/ui/clear_panel\", and there is no "
       "scenes/../templates/ui/clear_panel.json"},
      {"a loading screen that opens no game",
       [](const fs::path& d) {
         EditScene(d, "LoadingScene",
                   [](json& s) { (*FindComponent(s["nodes"], "LoadSceneScript"))["_firstGameSceneName"] = "Icon"; });
       },
       "scenes/LoadingScene.json: no scene reached from the boot scene has a level driver (StageInitializer)"},
      {"an empty stage list",
       [](const fs::path& d) {
         // The list stays but is empty, unlike the last case, which removes the component. The
         // expected path holds zero-based indexes (sixth node, second component), so reordering
         // nodes in the shipped scene changes it.
         EditScene(d, "GameScene",
                   [](json& s) { (*FindComponent(s["nodes"], "StageDataListM"))["CreateDatas"] = json::array(); });
       },
       "scenes/GameScene.json: /nodes/5/components/1/CreateDatas: needs at least 1 item, got 0"},
      {"no stage list",
       [](const fs::path& d) {
         EditScene(d, "GameScene", [](json& s) {
           RemoveComponents(s["nodes"], [](const json& c) { return c.value("type", "") == "StageDataListM"; });
         });
       },
       "scenes/GameScene.json: the level driver has no stage list (a StageDataListM with stages), so no level can be "
       "built"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::copy(SKY_SOURCE_DATA_DIR, dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    c.plant(dir.Path());
    errors.clear();
    ValidateGameStart(dir.Path(), errors);
    // ASSERT leaves the test here, so errors[0] is not read from an empty vector; the remaining
    // cases are then not run.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Format(), c.line);
  }
}

}  // namespace
}  // namespace sky

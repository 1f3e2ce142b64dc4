/*
 * Drives StageEditor through its JSON text interface and checks its answers against the shipped
 * scene file, the data validator and the level report. Each test gets an editor opened on the
 * shipped data with a temporary work directory of its own. In the answers "applied" tells whether
 * an edit was taken and "ok" whether the result is free of errors, so a faulty stage can be
 * applied and still not be ok. The validator and the report read the editor's files from
 * EditedDir(), which ties the in-memory answers to what is on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/Validate.h"
#include "support/TempDir.h"
#include "tools/LevelReport.h"
#include "tools/StageEditor.h"
#include "tools/StartCheck.h"

namespace sky {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// What `skychain validate DIR` prints on stderr.
std::string ValidateLines(const std::string& dir) {
  // The start check has to be registered before RunValidate for its lines to be in the text. The
  // run's own result is dropped, since callers only search the printed lines.
  AddDataValidator(ValidateGameStart);
  std::ostringstream out, err;
  RunValidate(dir, out, err);
  return err.str();
}

class StageEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(editor.Open(error)) << error;
  }
  // Declared before the editor, whose initializer takes its path; members are destroyed in
  // reverse, so the directory also outlives the editor.
  test::TempDir work;
  StageEditor editor{SKY_SOURCE_DATA_DIR, work.Path()};
};

// An edit changes only its own lines of the saved file, and the file as loaded back is the same
// file; an unchanged editor saves the shipped bytes.
TEST_F(StageEditorTest, SavesOnlyWhatChangedAndLoadsItBack) {
  EXPECT_EQ(editor.SceneFile(), editor.ShippedSceneFile());
  // The scene file's own spelling survives a round through the editor's JSON.
  EXPECT_EQ(ordered_json::parse(editor.ShippedSceneFile()).dump(1, ' ', false) + "\n", editor.ShippedSceneFile());

  // ordered_json keeps the keys in the order the editor gave them, where plain json would sort
  // them.
  ordered_json stage = ordered_json::parse(editor.Stage(3, false));
  stage["EndRewardCapacityCount"] = 9;
  const json result = json::parse(editor.SetStage(3, stage.dump()));
  EXPECT_TRUE(result["ok"]) << result.dump();
  const auto saved = Lines(editor.SceneFile()), shipped = Lines(editor.ShippedSceneFile());
  // The loop below indexes both files by the same line number, so unequal lengths must stop the
  // test here.
  ASSERT_EQ(saved.size(), shipped.size());
  int differing = 0;
  for (std::size_t i = 0; i < saved.size(); ++i) differing += saved[i] != shipped[i];
  EXPECT_EQ(differing, 1);
  EXPECT_TRUE(json::parse(editor.Stages())["stages"][3]["changed"]);

  const std::string file = editor.SceneFile();
  editor.Reset();
  EXPECT_EQ(editor.SceneFile(), editor.ShippedSceneFile());
  EXPECT_TRUE(json::parse(editor.LoadSceneFile(file))["ok"]);
  EXPECT_EQ(editor.SceneFile(), file);
  // Opened in binary so the comparison is byte for byte, without newline translation.
  std::ifstream written(editor.EditedDir() + "/" + StageEditor::kSceneFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), file);

  // What cannot be a stage file is refused, and the edits stay.
  for (const char* bad : {"{\"nodes\": [", "{\"nodes\": []}", "[1, 2]"}) {
    const json refused = json::parse(editor.LoadSceneFile(bad));
    EXPECT_FALSE(refused["applied"]) << bad;
    EXPECT_EQ(editor.SceneFile(), file) << bad;
  }
}

// Each fault is reported at its stage and field, in the words validate prints for the saved file.
TEST_F(StageEditorTest, ErrorsNameTheStageAndFieldInValidatesWords) {
  struct Case {
    const char* name;
    std::function<void(ordered_json&)> edit;
    // The start of the expected error path; the reported path may go deeper.
    const char* field;
  };
  const std::vector<Case> cases = {
      {"staircase out of range", [](ordered_json& s) { s["EndRewardCapacityCount"] = 0; }, "/EndRewardCapacityCount"},
      {"unknown block", [](ordered_json& s) { s["Events"][1]["_Block"]["template"] = "blocks/nothing"; },
       "/Events/1/_Block"},
      {"no blocks", [](ordered_json& s) { s["Events"] = ordered_json::array(); }, "/Events"},
      {"wrong type", [](ordered_json& s) { s["EndRewardColors"][0] = "red"; }, "/EndRewardColors/0"},
  };
  for (const Case& c : cases) {
    // Drops the previous case's fault, which would otherwise still be in the stage and could come
    // first in the errors.
    editor.Reset();
    ordered_json stage = ordered_json::parse(editor.Stage(5, false));
    c.edit(stage);
    const json result = json::parse(editor.SetStage(5, stage.dump()));
    ASSERT_FALSE(result["ok"]) << c.name;
    // The faulty stage has to be kept, or validating the edited directory further down would find
    // nothing to print.
    ASSERT_TRUE(result["applied"]) << c.name;
    const json& e = result["errors"][0];
    EXPECT_EQ(e["stage"], 5) << c.name << ": " << e.dump();
    // rfind from position 0 can match only at the start, so this is a prefix test:
    // "/Events/1/_Block/template" would satisfy "/Events/1/_Block".
    EXPECT_EQ(e["field"].get<std::string>().rfind(c.field, 0), 0u) << c.name << ": " << e.dump();
    const std::string printed = ValidateLines(editor.EditedDir());
    // The added newline makes the editor's message reach the end of the printed line, so a longer
    // line does not match.
    EXPECT_NE(printed.find(e["line"].get<std::string>() + "\n"), std::string::npos) << c.name << ": " << printed;
  }
  // Text that is no stage changes nothing.
  const std::string before = editor.SceneFile();
  for (const char* bad : {"[1]", "{\"Events\": ", "7"}) {
    const json refused = json::parse(editor.SetStage(5, bad));
    EXPECT_FALSE(refused["applied"]) << bad;
    EXPECT_EQ(refused["errors"].size(), 1u) << bad;
  }
  EXPECT_EQ(editor.SceneFile(), before);
  // The text is a well-formed object this time, and stage 42 is still refused.
  EXPECT_FALSE(json::parse(editor.SetStage(42, "{}"))["applied"]);
}

// A stage's look is the one the level driver gives it, shared with the stages beside it.
TEST_F(StageEditorTest, LooksAreSharedAndCheckedLikeStages) {
  const json look = json::parse(editor.Look(4));
  ASSERT_TRUE(look["ok"]) << look.dump();
  // Stages 3, 4 and 5 share look 1: the list shows the first two, and stage 5 is checked at the
  // end by reading back the colour set through stage 4.
  EXPECT_EQ(look["look"], 1);
  EXPECT_EQ(look["stages"][0], 3);
  EXPECT_EQ(look["stages"][1], 4);
  EXPECT_EQ(json::parse(editor.Look(3))["look"], 1);
  json value = look["value"];
  value["_fogColor"] = "grey";
  const json result = json::parse(editor.SetLook(4, value.dump()));
  ASSERT_FALSE(result["ok"]);
  EXPECT_EQ(result["errors"][0]["look"], 1);
  EXPECT_EQ(result["errors"][0]["field"], "/_fogColor");
  value["_fogColor"] = json({0.5, 0.5, 0.5, 1});
  EXPECT_TRUE(json::parse(editor.SetLook(4, value.dump()))["ok"]);
  EXPECT_EQ(json::parse(editor.Look(5))["value"]["_fogColor"], value["_fogColor"]);
}

TEST_F(StageEditorTest, SchemaComesFromTheReflection) {
  const json schema = json::parse(editor.Schema());
  const auto field = [&](const char* record, const char* name) {
    for (const json& f : schema["records"][record]["fields"])
      if (f["name"] == name) return f;
    // A name that is not among the record's fields gives a null value.
    return json();
  };
  const json capacity = field("StageCreateEvent", "EndRewardCapacityCount");
  EXPECT_EQ(capacity["type"], "int");
  // With this range, the 0 in the error cases is a fault while the 9 and 3 set by other tests
  // pass.
  EXPECT_EQ(capacity["min"], 1);
  EXPECT_EQ(capacity["max"], 1000);
  EXPECT_EQ(capacity["default"], 5);
  EXPECT_EQ(field("StageCreateEvent", "Events")["minItems"], 1);
  EXPECT_EQ(field("StageCreateEvent", "Events")["element"]["record"], "StageBlockCreateEvent");
  EXPECT_EQ(field("StageBlockCreateEvent", "_Type")["values"], json({"Create", "Turn"}));
  EXPECT_EQ(field("StageBlockCreateEvent", "_CreateOffset")["default"], json({0, 0, 0}));
  EXPECT_EQ(field("LevelLookEntry", "_skyTop")["default"], json({0.33, 0.62, 0.95, 1}));
  const std::vector<std::string> templates = schema["templates"];
  EXPECT_NE(std::find(templates.begin(), templates.end(), "blocks/rails_straight"), templates.end());
  EXPECT_EQ(std::find(templates.begin(), templates.end(), "blocks/parts/start"), templates.end());
  EXPECT_EQ(templates, editor.TemplateNames());
}

// The bot's figures for an edited stage and for the shipped one are the report's, seed for seed.
TEST_F(StageEditorTest, BotFiguresAreTheReportsForTheSameSeeds) {
  ordered_json stage = ordered_json::parse(editor.Stage(1, false));
  stage["Events"].erase(stage["Events"].begin() + 1);
  stage["EndRewardCapacityCount"] = 3;
  ASSERT_TRUE(json::parse(editor.SetStage(1, stage.dump()))["ok"]);
  ASSERT_TRUE(json::parse(editor.BotStart(1, 2, true))["ok"]);
  EXPECT_FALSE(editor.Busy().empty());
  json progress;
  int slices = 0;
  do {
    progress = json::parse(editor.BotStep(20));
    ++slices;
  } while (progress["running"]);
  EXPECT_GT(slices, 4);  // the runs were played in slices
  // Two seeds on the edited stage and two on the shipped one make four runs.
  EXPECT_EQ(progress["done"], 4);
  EXPECT_TRUE(editor.Busy().empty());

  for (const auto& [dir, which] :
       {std::pair{editor.EditedDir(), "edited"}, {std::string(SKY_SOURCE_DATA_DIR), "shipped"}}) {
    LevelReportOptions options;
    options.dataDir = dir;
    options.seeds = 2;
    // With a single stage in the range, its figures are the first entry of the report's "stages".
    options.firstStage = options.lastStage = 1;
    options.json = "-";
    std::ostringstream out, err;
    ASSERT_EQ(RunLevelReport(options, out, err), 0) << err.str();
    const json report = json::parse(out.str());
    EXPECT_EQ(progress[which], report["stages"][0]) << which;
  }
  // Guards the comparisons above: if both sets of figures were equal, mixing up the two data
  // directories would go unnoticed.
  EXPECT_NE(progress["edited"], progress["shipped"]);
}

}  // namespace
}  // namespace sky

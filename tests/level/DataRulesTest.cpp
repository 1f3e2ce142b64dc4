// What the game's data must meet before anything runs: every number a component reads within
// its declared range and every required reference given. `validate` refuses the shipped data
// with one fault planted in it, naming the file and the JSON path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/data/TemplateLibrary.h"
#include "platform/data/Validate.h"
#include "platform/scene/ComponentRegistry.h"
#include "support/TempDir.h"

namespace sky {
namespace {
namespace fs = std::filesystem;

// Checks the data rules from two sides: the declared field ranges, and the errors that bad data
// brings. The first test loads no data; it walks the field descriptions of the registered
// components through the recursive helper here, which adds the dotted name of each number lacking
// a finite bound to a shared list. The planted-fault cases each edit one file in a scratch copy of
// the shipped data dir and run the validator over the whole copy. The last test compiles a small
// scene written on the spot and compares the complete list of error lines.
void NumbersWithoutRange(const std::string& owner, const std::vector<FieldInfo>& fields,
                         std::set<const RecordInfo*>& seen, std::vector<std::string>& out) {
  for (const FieldInfo& f : fields) {
    // A list is judged by its element type, so a list of floats needs bounds just as a single
    // float does. Only one level is opened, and the bounds are still read from the field that
    // holds the list.
    const FieldType* t = f.type->kind == FieldKind::List ? f.type->element : f.type;
    // Both ends must be finite: a field with a minimum of 0 and no maximum is still reported.
    const bool bounded =
        f.rules.min > -std::numeric_limits<double>::infinity() && f.rules.max < std::numeric_limits<double>::infinity();
    if ((t->kind == FieldKind::Int || t->kind == FieldKind::Float) && !bounded) out.push_back(owner + "." + f.name);
    // The insert succeeds only on the first visit, which ends the recursion for a record that
    // contains itself. A record used by two components is therefore listed once, under the path
    // that reached it first.
    if (t->kind == FieldKind::Record && seen.insert(t->record).second)
      NumbersWithoutRange(owner + "." + f.name, t->record->fields, seen, out);
  }
}

// A number without bounds is one a data file could set to two billion blocks.
TEST(DataRules, EveryNumberAComponentReadsFromDataHasBothBounds) {
  std::vector<std::string> unbounded;
  // One set serves all the components, so it has to live outside the loop.
  std::set<const RecordInfo*> seen;
  for (const TypeInfo* type : ComponentRegistry::Global().All())
    NumbersWithoutRange(type->name, type->fields, seen, unbounded);
  // The names are gathered into one message so that a single run shows every field still to be
  // bounded.
  std::string list;
  for (const auto& name : unbounded) list += "\n  " + name;
  EXPECT_TRUE(unbounded.empty()) << "fields without Range(min, max):" << list;
}

// A file that cannot be opened gives an empty string; the planted-fault test then stops because
// its search text is not found.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shipped data dir copied, with `find` replaced by `replace` in `file` (exactly once).
struct PlantedFault {
  // Becomes the last part of the test's name, so it must be unique and hold only letters and
  // digits, as gtest asks.
  const char* name;
  // Relative to the data dir, and compared as it stands with the file an error names, so it must
  // be spelled the way the validator reports it.
  const char* file;
  // Matched byte for byte, line breaks and indentation included: laying out the shipped JSON
  // differently makes the case fail before anything is validated.
  const char* find;
  // May be empty, which cuts the found text out, as the case of the missing goal template does.
  const char* replace;
  const char* reason;                // the end of the error line, which must start with the file
  const char* reportedIn = nullptr;  // the file the error names, when it is not the one changed
};

class PlantedFaultTest : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaultTest, ValidateNamesTheFileAndPathAndExitsTwo) {
  const PlantedFault& c = GetParam();
  test::TempDir dir;
  // The whole dir is copied, not just the changed file, because a fault in a template may be
  // reported against the scene that uses it.
  fs::copy(SKY_SOURCE_DATA_DIR, dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path file = fs::path(dir.Path()) / c.file;
  std::string text = ReadText(file);
  const auto at = text.find(c.find);
  // Has to stop the test here: replacing at npos would throw.
  ASSERT_NE(at, std::string::npos) << c.find;
  // Searching again from one past the first match also catches a second match that overlaps it.
  ASSERT_EQ(text.find(c.find, at + 1), std::string::npos) << "ambiguous: " << c.find;
  text.replace(at, std::string(c.find).size(), c.replace);
  // The temporary stream is closed at the end of this statement, so the edited text is on disk
  // before the validator reads it.
  std::ofstream(file, std::ios::trunc) << text;

  const ValidationReport report = ValidateDataDir(dir.Path());
  std::string lines;
  bool found = false;
  for (const DataError& e : report.errors) {
    const std::string line = e.Format();
    lines += "\n  " + line;
    // The file must match in full but the reason only as the line's ending, so other errors may
    // stand beside the wanted one. A reason such as "-4 is out of range (1 to 1000)" leaves the
    // JSON path unchecked; one that begins with "/_fogStart:" pins the last part of the path too.
    found = found || (e.file == (c.reportedIn ? c.reportedIn : c.file) && line.ends_with(c.reason));
  }
  EXPECT_TRUE(found) << "wanted " << (c.reportedIn ? c.reportedIn : c.file) << ": ..." << c.reason << "\ngot:" << lines;
  std::ostringstream out, err;
  // The command is run separately from the report above, since its exit status is what a calling
  // script sees; the string streams keep its output out of the test log.
  EXPECT_EQ(RunValidate(dir.Path(), out, err), 2);
}

// Each reason quotes the values after the edit, so changing a shipped number can break a case that
// never touches it: with _maxX planted as -5, the expected line also names the shipped _minX of
// -1.4. The two pole cases edit a template yet expect the error in scenes/GameScene.json, hence
// their sixth value.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedFaultTest,
    testing::Values(
        PlantedFault{"AnEndRewardRunOfTwoBillionBlocks", "scenes/GameScene.json", "\"EndRewardCapacityCount\": 4",
                     "\"EndRewardCapacityCount\": 2000000000", "2000000000 is out of range (1 to 1000)"},
        PlantedFault{"ANegativeCount", "scenes/GameScene.json", "\"EndRewardCapacityCount\": 4",
                     "\"EndRewardCapacityCount\": -4", "-4 is out of range (1 to 1000)"},
        PlantedFault{"ANegativeFontSize", "templates/ui/clear_panel.json", "\"_fontSize\": 110", "\"_fontSize\": -110",
                     "-110 is out of range (1 to 1000)"},
        PlantedFault{"ANegativeFieldOfView", "scenes/GameScene.json", "\"_fieldOfView\": 65", "\"_fieldOfView\": -65",
                     "-65 is out of range (1 to 179)"},
        PlantedFault{"ANullRequiredReference", "scenes/GameScene.json",
                     "\"_creator\": {\n      \"component\": \"StageCreator\",\n      \"node\": \"Game\"\n     }",
                     "\"_creator\": null", "required reference \"_creator\" is null"},
        PlantedFault{"AMissingGoalTemplate", "scenes/GameScene.json",
                     "\"_goal\": {\n      \"template\": \"endreward/goal\"\n     },", "",
                     "missing required reference \"_goal\""},
        PlantedFault{"AnOverflowingNumberInThePhysicsLayers", "physics.json", "\"12\": \"Gem\"", "\"12\": 1e999",
                     "number overflow parsing '1e999'"},
        PlantedFault{"ADuplicateKeyInThePhysicsLayers", "physics.json", "\"12\": \"Gem\"",
                     "\"12\": \"Gem\", \"12\": \"Jewel\"", "duplicate key \"12\""},
        // Ranges whose ends cross.
        PlantedFault{"SteeringBoundsThatCross", "scenes/GameScene.json", "\"_maxX\": 1.4", "\"_maxX\": -5",
                     "/_minX: _minX (-1.4) is above _maxX (-5)"},
        PlantedFault{"AFarPlaneBeforeTheNearOne", "scenes/GameScene.json", "\"_fieldOfView\": 50\n",
                     "\"_fieldOfView\": 50, \"_nearClip\": 50, \"_farClip\": 20\n",
                     "/_nearClip: _nearClip (50) is not below _farClip (20)"},
        PlantedFault{"FogThatEndsBeforeItStarts", "scenes/GameScene.json", "\"_fogStart\": 40", "\"_fogStart\": 400",
                     "/_fogStart: _fogStart (400) is above _fogEnd (140)"},
        PlantedFault{"AnchorsThatCross", "templates/ui/clear_panel.json", "\"_anchorMin\": [0, 0.5, 0]",
                     "\"_anchorMin\": [0, 0.75, 0]", "/_anchorMin: _anchorMin y (0.75) is above _anchorMax y (0.5)"},
        PlantedFault{"RetriesThatStartAboveTheirCap", "config.json", "\"analytics\": {}",
                     "\"analytics\": {\"retry_initial_seconds\": 600, \"retry_max_seconds\": 60}",
                     "/analytics/retry_initial_seconds: retry_initial_seconds (600) is above retry_max_seconds (60)"},
        // Names that name nothing.
        PlantedFault{"ALinkKeyTheConfigurationLacks", "templates/ui/settings_panel.json",
                     "\"_urlKey\": \"social_media\"", "\"_urlKey\": \"socials\"",
                     "/_urlKey: no link \"socials\" in the deployment configuration (terms_of_use, privacy_policy, "
                     "social_media or store)"},
        PlantedFault{"AnAdUnitIdTheNetworkLacks", "config.json", "\"banner\": \"dev_banner\"",
                     "\"banner\": \"dev_banner2\"",
                     "/ads/android/banner: ad-unit id \"dev_banner2\" names no unit in /ads/units"},
        PlantedFault{"AnAdUnitIdOfTheWrongKindInTheScene", "scenes/GameScene.json", "\"AdHideMode\": false,",
                     "\"AdHideMode\": false, \"androidAdUnits\": {\"_rewards\": [\"dev_rewarded\", \"dev_banner\"]},",
                     "/androidAdUnits/_rewards/1: ad-unit id \"dev_banner\" names a banner unit, not a rewarded one"},
        // Tracks on which no level could end.
        PlantedFault{"ARailWithoutItsEndMarker", "templates/blocks/rails_straight.json",
                     "\"_endTr\": {\n        \"node\": \"Rails/Rail0/End\"\n       }", "\"_endTr\": null",
                     "/_endTr: required reference \"_endTr\" is null"},
        PlantedFault{
            "ARailsBlockWithoutSegments", "templates/blocks/rails_straight.json",
            "\"_objects\": [\n    {\n     \"component\": \"RailsObject\",\n     \"node\": \"Rails/Rail0\"\n    },\n"
            "    {\n     \"component\": \"RailsObject\",\n     \"node\": \"Rails/Rail1\"\n    }\n   ]",
            "\"_objects\": []", "/_rails: a rails block whose _rails has no segments (_objects) leads nowhere"},
        PlantedFault{"ALevelWhoseStepsAreAllTurns", "scenes/GameScene.json", "\"CreateDatas\": [\n",
                     "\"CreateDatas\": [{\"Events\": [{\"_Type\": \"Turn\"}]},\n",
                     "/CreateDatas/0/Events: no step makes a block (every one is a turn), so the level has no track"},
        PlantedFault{
            "ABlockWithoutAPole", "templates/blocks/gen_open_right.json",
            "\"_poll\": {\n    \"component\": \"Poll\",\n    \"node\": \"Poll\"\n   }", "\"_poll\": null",
            "/_Block: the rails block \"blocks/gen_open_right\" has no pole (_poll): the run would stop on it, "
            "and the level would never end",
            "scenes/GameScene.json"},
        PlantedFault{"APoleWithoutItsBody", "templates/parts/pole.json", "\"Body\": {\"node\": \"Body\"},", "",
                     "has no Body: the run would stop on it, and the level would never end", "scenes/GameScene.json"}),
    [](const testing::TestParamInfo<PlantedFault>& info) { return std::string(info.param.name); });

// A game needs at least one stage definition, each with at least one step.
TEST(DataRules, AnEmptyStageListOrAnEmptyDefinitionIsRefused) {
  test::TempDir dir;
  // The stream below does not create folders, so this one must exist first.
  fs::create_directories(dir.File("scenes"));
  // Node A gives an empty list, B a single definition without steps, and C leaves the field out
  // altogether.
  std::ofstream(dir.File("scenes/S.json"))
      << R"({"nodes": [{"name": "A", "components": [{"type": "StageDataListM", "CreateDatas": []}]},
                       {"name": "B", "components": [{"type": "StageDataListM", "CreateDatas": [{"Events": []}]}]},
                       {"name": "C", "components": [{"type": "StageDataListM"}]}]})";
  TemplateLibrary lib(dir.Path());
  std::vector<DataError> errors;
  // One call must yield no scene and still collect the faults of all three nodes, not stop at the
  // first.
  EXPECT_EQ(lib.CompileScene("S", errors), nullptr);
  std::vector<std::string> lines;
  for (const DataError& e : errors) lines.push_back(e.Format());
  // Compared whole, so an extra error or another order fails as well. C's line reads like A's: a
  // list left out counts as one with 0 items.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "scenes/S.json: /nodes/0/components/0/CreateDatas: needs at least 1 item, got 0",
                       "scenes/S.json: /nodes/1/components/0/CreateDatas/0/Events: needs at least 1 item, got 0",
                       "scenes/S.json: /nodes/2/components/0/CreateDatas: needs at least 1 item, got 0",
                   }));
}

}  // namespace
}  // namespace sky

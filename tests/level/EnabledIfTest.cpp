// Field annotations of the stage data, checked the way `skychain validate` checks data files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/EnabledIf.h"
#include "platform/data/EnabledIfCheck.h"

namespace sky {
namespace {

// The file name serves here as the prefix of the expected lines; the JSON itself is passed in as
// text.
std::vector<std::string> Warnings(const std::string& json) {
  std::vector<DataError> warnings;
  CheckEnabledIf("templates/t.json", json, warnings);
  std::vector<std::string> out;
  for (const DataError& w : warnings) out.push_back(w.Format());
  return out;
}

TEST(EnabledIf, AFieldSetWhereItsSwitchDisablesItIsAWarning) {
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::string> want;
  };
  // Leaves out _Type, so the default 0 applies, and that is the value under which _rails counts:
  // no warning.
  const std::string rails = R"({"type": "StageBlock", "_rails": {"component": "RailsBlock", "node": "R"}})";
  // A field counts as set once its key is present, even with null. The switch may be given by name
  // or by number, and the message prints the number: "Rails" shows as 0 and "Turn" as 1. The last
  // case has one event with a switch and one without; the second falls back to 0, and its message
  // says that this is the default.
  const Case cases[] = {
      {"rails on a rails block (the default type)", R"({"name": "B", "components": [)" + rails + "]}", {}},
      {"buildings on a rails block",
       R"({"name": "B", "components": [{"type": "StageBlock", "_Type": "Rails", "_buildings": null}]})",
       {"templates/t.json: /components/0/_buildings: set, but _Type is 0, which disables it (it counts only when "
        "_Type is 1)"}},
      {"rails on a buildings block, in a child",
       R"({"name": "B", "children": [{"name": "C", "components": [{"type": "StageBlock", "_Type": 1, "_rails": null}]}]})",
       {"templates/t.json: /children/0/components/0/_rails: set, but _Type is 1, which disables it (it counts only "
        "when _Type is 0)"}},
      {"a turn that names a block and a create that names a direction, inside the stage list",
       R"({"nodes": [{"name": "G", "components": [{"type": "StageDataListM", "CreateDatas": [{"Events": [
            {"_Type": "Turn", "_Block": null, "_Direction": "Right"},
            {"_Direction": "Left"}]}]}]}]})",
       {"templates/t.json: /nodes/0/components/0/CreateDatas/0/Events/0/_Block: set, but _Type is 1, which "
        "disables it (it counts only when _Type is 0)",
        "templates/t.json: /nodes/0/components/0/CreateDatas/0/Events/1/_Direction: set, but _Type is 0 (its "
        "default), which disables it (it counts only when _Type is 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so a surplus warning fails a case just as a missing one does.
    EXPECT_EQ(Warnings(c.json), c.want);
  }
}

TEST(EnabledIf, TheConstructorsSetTheKindOfSwitch) {
  // The type of the second argument picks the constructor: true gives a Bool switch stored as 1,
  // while the integer 1 below gives an Enum switch with the same stored value. Only switcherType
  // tells them apart.
  const EnabledIfAttribute flag("_on", true, HideMode::Disabled);
  EXPECT_EQ(flag.switcherType, SwitcherType::Bool);
  EXPECT_EQ(flag.enableIfValueIs, 1);
  EXPECT_EQ(flag.hideMode, HideMode::Disabled);
  const EnabledIfAttribute kind("_Type", 1, HideMode::Invisible);
  EXPECT_EQ(kind.switcherType, SwitcherType::Enum);
  EXPECT_EQ(kind.enableIfValueIs, 1);
  EXPECT_EQ(kind.switcherFieldName, "_Type");
}

}  // namespace
}  // namespace sky

/*
 * Runs the template compiler, the scene loader and the data validator on small JSON trees written
 * to a temporary folder, and on the fixture data. The malformed cases share one parameterized
 * test, which compiles a template or scene and looks for an exact error line. The scene tests go
 * on to build nodes in an Engine and check that references are resolved before waking, that waking
 * comes before starting, and that a faulty scene builds nothing. The validator tests cover a whole
 * data dir, with the order of its errors and its exit codes. The Probe types must be registered
 * before any of this data is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/data/DataTestComponents.h"
#include "platform/data/SceneLoader.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/data/Validate.h"
#include "support/TempDir.h"

namespace sky {
namespace {
namespace fs = std::filesystem;

using test::Probe;

// The keys are paths relative to dir. Parent folders are made as needed, and a file that already
// exists is overwritten.
void WriteFiles(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [path, text] : files) {
    fs::create_directories(fs::path(dir + "/" + path).parent_path());
    std::ofstream(dir + "/" + path) << text;
  }
}

// The errors as the command line shows them, one a line.
std::vector<std::string> Lines(const std::vector<DataError>& errors) {
  std::vector<std::string> out;
  for (const DataError& e : errors) out.push_back(e.Format());
  return out;
}

// Each line begins with a newline and an indent, so the result can follow straight after a heading
// such as "got:".
std::string Joined(const std::vector<DataError>& errors) {
  std::string out;
  for (const auto& l : Lines(errors)) out += "\n  " + l;
  return out;
}

// One malformed data dir and the complaint it must bring. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct BadFile {
  const char* name;
  // Paths relative to the data dir, with their text. The test adds templates/ok.json to these.
  std::map<std::string, std::string> files;
  std::string load;   // a template name, or "scene:Name"
  std::string error;  // one of the lines reported, exactly
};

class MalformedDataTest : public testing::TestWithParam<BadFile> {
 protected:
  void SetUp() override { test::RegisterDataTestComponents(); }
};

TEST_P(MalformedDataTest, FailsWithTheFileAndJsonPathOfTheFault) {
  const BadFile& c = GetParam();
  test::TempDir dir;
  WriteFiles(dir.Path(), c.files);
  // Shared by the cases that need a sound template to refer to. Its root has one child and no
  // components, which is what the missing ProbeMarker and missing "Child/Deep" cases rely on. It
  // is written last, so a case cannot bring its own templates/ok.json.
  WriteFiles(dir.Path(), {{"templates/ok.json", R"({"name": "Ok", "children": [{"name": "Child"}]})"}});
  TemplateLibrary lib(dir.Path());
  std::vector<DataError> errors;
  bool loaded;
  // "scene:" is six characters long, hence substr(6): "scene:S" compiles scenes/S.json. Other
  // values are template names.
  if (c.load.starts_with("scene:"))
    loaded = lib.CompileScene(c.load.substr(6), errors) != nullptr;
  else
    loaded = lib.Template(c.load, &errors) != nullptr;
  EXPECT_FALSE(loaded);
  const std::vector<std::string> lines = Lines(errors);
  // The wanted line only has to be among those reported, as one fault may bring others with it.
  // The tests that compare whole lists are further down.
  EXPECT_NE(std::find(lines.begin(), lines.end(), c.error), lines.end())
      << "wanted:\n  " << c.error << "\ngot:" << Joined(errors);
}

// A template whose first component is a Probe, so a fault in its fields is reported under
// /components/0. The node "Child" is there for references to point at, and it has no Probe of its
// own.
const char* kProbe = R"({"name": "X", "children": [{"name": "Child"}], "components": [{"type": "Probe", %s}]})";
std::string WithProbe(const std::string& fields) {
  std::string s = kProbe;
  // Replaces the two characters of the marker by plain text substitution, so a percent sign in the
  // fields has no special meaning. With "_count": 1.5 the component becomes {"type": "Probe",
  // "_count": 1.5}.
  return s.replace(s.find("%s"), 2, fields);
}

// Templates p0 ... p<n-1>, each nesting `copies` copies of the next.
std::map<std::string, std::string> Chain(const std::string& prefix, int n, int copies) {
  std::map<std::string, std::string> files;
  for (int k = 0; k < n; ++k) {
    std::string children;
    // The last template gets no children, because k + 1 < n fails for it; otherwise it would name
    // a file that does not exist. Chain("c", 3, 1) gives c0 holding c1, c1 holding c2, and an
    // empty c2. The comma goes before each copy but the first, as JSON allows none at the end.
    for (int c = 0; c < copies && k + 1 < n; ++c)
      children += std::string(c ? ", " : "") + R"({"template": ")" + prefix + std::to_string(k + 1) + R"("})";
    files["templates/" + prefix + std::to_string(k) + ".json"] = R"({"children": [)" + children + "]}";
  }
  return files;
}

// Past the limit the file is cut short: its references would only dangle, so the limit is the
// one reason given.
TEST_F(MalformedDataTest, ThePastTheLimitRefusalStandsAlone) {
  test::TempDir dir;
  std::string points;
  // The limit is 200000 nodes, components and values together, so 200001 points pass it on their
  // own.
  for (int k = 0; k < 200001; ++k) points += k ? ", [0, 0, 0]" : "[0, 0, 0]";
  // The first Probe refers to Z, which stands after the long list. If reading stops at the limit,
  // Z is never reached and the reference cannot be resolved, though the file does contain the
  // node.
  WriteFiles(dir.Path(), {{"scenes/S.json", R"({"nodes": [{"name": "A", "components": [
      {"type": "Probe", "_target": {"node": "Z"}}, {"type": "Probe", "_points": [)" +
                                                points + R"(]}]},
      {"name": "Z"}]})"}});
  TemplateLibrary lib(dir.Path());
  std::vector<DataError> errors;
  EXPECT_EQ(lib.CompileScene("S", errors), nullptr);
  // No message may speak of a dangling reference. The check below that there are errors keeps this
  // loop from passing on an empty list.
  for (const DataError& e : errors) EXPECT_EQ(e.reason.find("dangling"), std::string::npos) << Joined(errors);
  EXPECT_FALSE(errors.empty());
}

// In the fourfold chain d15 is 1 node, d14 is 1 + 4 = 5, d13 is 1 + 4 * 5 = 21, and so on up to
// 87381 for d7. In d6 the root and two copies make 1 + 2 * 87381 = 174763, and the third copy
// would make 262144, past 200000, so the error names /children/2. In the deep chain c0 to c15 are
// the 16 levels allowed, and c15 is blamed for asking for c16. Paths are JSON pointers, where a
// slash inside a key is written ~1: "Child/Deep" becomes Child~1Deep.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDataTest,
    testing::Values(
        // Each level four times the last: 4^15 nodes asked for by 16 tiny files.
        BadFile{"TemplatesThatGrowFourfoldAtEachLevel", Chain("d", 16, 4), "d0",
                "templates/d6.json: /children/2/template: expands to more than 200000 nodes, components and values "
                "(template \"d7\" adds 87381 to 174763)"},
        // Far deeper than any call stack would take, compiled from the library's own stack.
        BadFile{"AChainOfTemplatesPastTheNestingLimit", Chain("c", 5000, 1), "c0",
                "templates/c15.json: /children/0/template: templates nested deeper than 16 (c0 -> ... -> c15 -> c16)"},
        BadFile{"UnknownField",
                {{"templates/bad.json", WithProbe(R"("_speeed": 1)")}},
                "bad",
                "templates/bad.json: /components/0/_speeed: unknown field \"_speeed\" of Probe"},
        BadFile{"WrongType",
                {{"templates/bad.json", WithProbe(R"("_speed": "fast")")}},
                "bad",
                "templates/bad.json: /components/0/_speed: expected float, got string"},
        BadFile{"FloatForInt",
                {{"templates/bad.json", WithProbe(R"("_count": 1.5)")}},
                "bad",
                "templates/bad.json: /components/0/_count: expected int, got float"},
        BadFile{"IntOutOfRange",
                {{"templates/bad.json", WithProbe(R"("_count": 2147483648)")}},
                "bad",
                "templates/bad.json: /components/0/_count: number out of range for a 32-bit int"},
        BadFile{"ShortVector",
                {{"templates/bad.json", WithProbe(R"("_offset": [1, 2])")}},
                "bad",
                "templates/bad.json: /components/0/_offset: expected a 3-vector [x, y, z], got array"},
        BadFile{"UnknownEnumValue",
                {{"templates/bad.json", WithProbe(R"("_mode": "Swim")")}},
                "bad",
                "templates/bad.json: /components/0/_mode: unknown value \"Swim\" of ProbeMode (Idle, Run, Fly)"},
        BadFile{"UnknownFieldInANestedRecord",
                {{"templates/bad.json", WithProbe(R"("_stages": [{"Events": [{}, {"_Blok": null}]}])")}},
                "bad",
                "templates/bad.json: /components/0/_stages/0/Events/1/_Blok: unknown field \"_Blok\""},
        BadFile{"UnknownComponentType",
                {{"templates/bad.json", R"({"name": "X", "components": [{"type": "Pobe"}]})"}},
                "bad",
                "templates/bad.json: /components/0/type: unknown component type \"Pobe\""},
        BadFile{"UnknownNodeField",
                {{"templates/bad.json", R"({"name": "X", "children": [{"name": "C", "postion": [0, 0, 0]}]})"}},
                "bad",
                "templates/bad.json: /children/0/postion: unknown field \"postion\" of a node"},
        BadFile{"ChildWithoutName",
                {{"templates/bad.json", R"({"name": "X", "children": [{"position": [0, 0, 0]}]})"}},
                "bad",
                "templates/bad.json: /children/0: missing \"name\""},
        BadFile{
            "UnknownLayer",
            {{"templates/bad.json", R"({"name": "X", "layer": "Lava"})"}},
            "bad",
            "templates/bad.json: /layer: unknown layer \"Lava\" (there is no physics.json in the data dir to name the "
            "layers)"},
        BadFile{"MissingTemplate",
                {{"templates/bad.json", R"({"name": "X", "children": [{"template": "parts/nope"}]})"}},
                "bad",
                "templates/bad.json: /children/0/template: no template \"parts/nope\" (templates/parts/nope.json)"},
        BadFile{"MissingTemplateInAReference",
                {{"templates/bad.json", WithProbe(R"("_spawn": {"template": "nope"})")}},
                "bad",
                "templates/bad.json: /components/0/_spawn: no template \"nope\" (templates/nope.json)"},
        BadFile{"TemplateNameOutsideTheDataDir",
                {{"templates/bad.json", WithProbe(R"("_spawn": {"template": "../scenes/S"})")}},
                "bad",
                "templates/bad.json: /components/0/_spawn: invalid template name \"../scenes/S\""},
        BadFile{"AbsoluteTemplateName",
                {{"templates/bad.json", WithProbe(R"("_spawn": {"template": "/etc/passwd"})")}},
                "bad",
                "templates/bad.json: /components/0/_spawn: invalid template name \"/etc/passwd\""},
        BadFile{"ChildTemplateOutsideTheDataDir",
                {{"templates/bad.json", R"({"name": "X", "children": [{"template": "probe/../../../x"}]})"}},
                "bad",
                "templates/bad.json: /children/0/template: invalid template name \"probe/../../../x\""},
        BadFile{"DanglingReference",
                {{"templates/bad.json", WithProbe(R"("_target": {"node": "Child/Missing"})")}},
                "bad",
                "templates/bad.json: /components/0/_target: dangling reference: no node \"Child/Missing\""},
        BadFile{"ReferenceToANodeWithoutThatComponent",
                {{"templates/bad.json", WithProbe(R"("_peer": {"component": "Probe", "node": "Child"})")}},
                "bad",
                "templates/bad.json: /components/0/_peer: dangling reference: node \"Child\" has no Probe"},
        BadFile{"WrongComponentTypeInAReference",
                {{"templates/bad.json", WithProbe(R"("_peer": {"component": "ProbeMarker", "node": "Child"})")}},
                "bad",
                "templates/bad.json: /components/0/_peer/component: wrong component type: expected a reference to "
                "Probe, got ProbeMarker"},
        BadFile{"NodeWhereAComponentIsExpected",
                {{"templates/bad.json", WithProbe(R"("_peer": {"node": "Child"})")}},
                "bad",
                "templates/bad.json: /components/0/_peer: expected a component reference {\"component\": \"Probe\", "
                "\"node\": path} or null, got object"},
        BadFile{"TemplateWithoutTheRequiredComponent",
                {{"templates/bad.json", WithProbe(R"("_markerTemplate": {"template": "ok"})")}},
                "bad",
                "templates/bad.json: /components/0/_markerTemplate: template \"ok\" has no ProbeMarker on its root"},
        BadFile{"AmbiguousPath",
                {{"templates/bad.json", R"({"name": "X", "children": [{"name": "C"}, {"name": "C"}],
                    "components": [{"type": "Probe", "_target": {"node": "C"}}]})"}},
                "bad",
                "templates/bad.json: /components/0/_target: dangling reference: ambiguous path: 2 nodes at \"C\""},
        BadFile{"OverrideOfAMissingNode",
                {{"templates/bad.json", R"({"template": "ok", "overrides": {"Child/Deep": {"active": false}}})"}},
                "bad",
                "templates/bad.json: /overrides/Child~1Deep: no node \"Child/Deep\" in template \"ok\""},
        BadFile{
            "TemplateCycle",
            {{"templates/a.json", R"({"name": "A", "children": [{"template": "b"}]})"},
             {"templates/b.json", R"({"name": "B", "children": [{"name": "C", "children": [{"template": "a"}]}]})"}},
            "a",
            "templates/b.json: /children/0/children/0/template: template cycle: a -> b -> a"},
        BadFile{"NestedTemplateWithErrors",
                {{"templates/a.json", R"({"name": "A", "children": [{"template": "b"}]})"},
                 {"templates/b.json", R"({"name": "B", "active": 1})"}},
                "a",
                "templates/a.json: /children/0/template: template \"b\" has errors"},
        BadFile{"InvalidJson",
                {{"templates/bad.json", "{\n  \"name\": \"X\",\n  \"components\": [\n}\n"}},
                "bad",
                "templates/bad.json: line 4, column 1: invalid JSON: syntax error while parsing value - unexpected "
                "'}'; expected '[', '{', or a literal"},
        BadFile{
            "DuplicateKey",
            {{"templates/bad.json", R"({"name": "X", "components": [{"type": "Probe", "_speed": 1, "_speed": 2}]})"}},
            "bad",
            "templates/bad.json: /components/0/_speed: duplicate key \"_speed\""},
        BadFile{"DuplicateKeyUnderAKeyWithASlash",
                {{"templates/bad.json",
                  R"({"template": "ok", "overrides": {"Child/Deep": {"active": false, "active": true}}})"}},
                "bad",
                "templates/bad.json: /overrides/Child~1Deep/active: duplicate key \"active\""},
        BadFile{"SceneWithUnknownField",
                {{"scenes/S.json", R"({"nodes": [], "camera": {}})"}},
                "scene:S",
                "scenes/S.json: /camera: unknown field \"camera\" of a scene"},
        BadFile{"ScenePathMustNameARoot",
                {{"scenes/S.json",
                  R"({"nodes": [{"name": "R", "components": [{"type": "Probe", "_target": {"node": "Q"}}]}]})"}},
                "scene:S",
                "scenes/S.json: /nodes/0/components/0/_target: dangling reference: no node \"Q\""}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(DataLoaderTest, EveryErrorOfAFileIsReportedNotOnlyTheFirst) {
  test::RegisterDataTestComponents();
  test::TempDir dir;
  // Holds four faults in three places: two fields of one component, an unknown component type, and
  // a child's active flag. An early fault must not keep the later ones from being looked at.
  WriteFiles(dir.Path(), {{"templates/bad.json", R"({"name": "X", "components": [
      {"type": "Probe", "_speed": "fast", "_count": true},
      {"type": "Nope"}],
    "children": [{"name": "C", "active": "yes"}]})"}});
  TemplateLibrary lib(dir.Path());
  std::vector<DataError> errors;
  EXPECT_EQ(lib.Template("bad", &errors), nullptr);
  // The whole list is compared, so the order counts too. _count comes before _speed although the
  // file has them the other way round, and the faults of the components come before those of the
  // children.
  EXPECT_EQ(Lines(errors),
            (std::vector<std::string>{"templates/bad.json: /components/0/_count: expected int, got bool",
                                      "templates/bad.json: /components/0/_speed: expected float, got string",
                                      "templates/bad.json: /components/1/type: unknown component type \"Nope\"",
                                      "templates/bad.json: /children/0/active: expected bool, got string"}));
}

// Gives each test a new Engine that loads scenes by name from the fixture data, so nodes built by
// one test are not there in the next.
class SceneLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    test::RegisterDataTestComponents();
    // The second literal is joined to the macro by the preprocessor's string concatenation, so
    // SKY_FIXTURES_DIR has to be a string literal.
    engine.dataDir = SKY_FIXTURES_DIR "/data";
    InstallSceneLoader(engine);
  }
  Engine engine;
};

TEST_F(SceneLoadTest, BuildsEveryRootWithReferencesAcrossThemAndWakesAllBeforeAnyStarts) {
  ASSERT_TRUE(engine.scene.LoadNow("ProbeScene"));
  Node* driver = engine.scene.Find("Driver");
  Node* block = engine.scene.Find("World/Block");
  // The lookup of "World/Block" has already relied on the name. Both pointers are asserted because
  // the lines below use them unchecked.
  ASSERT_TRUE(driver && block) << "an instance keeps its template's root name";
  EXPECT_EQ(block->Position(), Vec3(0, 0, 10));
  Probe& d = *driver->GetComponent<Probe>();
  // The references lead from one root into another, so they can be resolved only when the nodes of
  // both are known.
  EXPECT_EQ(d._target.Get(), block->Find("Poll"));
  EXPECT_EQ(d._peer.Get(), block->GetComponent<Probe>());
  std::vector<Probe*> probes;
  for (const auto& root : engine.scene.Roots()) root->GetComponentsInChildren(probes);
  ASSERT_EQ(probes.size(), 3u);
  // LoadNow wakes the components but does not start them. Each Probe must have found its _target
  // set in Awake, which fails if a node is woken before the references are filled in.
  for (Probe* p : probes) EXPECT_TRUE(p->awoke && p->targetSetAtAwake && p->starts == 0);
  engine.Frame(1 / 60.f);
  // The first frame runs the Start calls that loading left open, once for each Probe.
  for (Probe* p : probes) EXPECT_EQ(p->starts, 1);
}

TEST_F(SceneLoadTest, AFaultAnywhereInTheFileBuildsNothing) {
  test::TempDir dir;
  // The first root is sound and the fault sits deep in the second. Building roots one by one while
  // reading would leave "Fine" in the scene.
  WriteFiles(dir.Path(), {{"scenes/Broken.json", R"({"nodes": [
      {"name": "Fine", "components": [{"type": "Probe"}]},
      {"name": "Also", "children": [{"name": "Deep", "components": [{"type": "Probe", "_target": {"node": "Gone"}}]}]}
    ]})"}});
  // Replaces the fixture data dir set in SetUp, so that the LoadNow calls below look in the same
  // folder as LoadScene.
  engine.dataDir = dir.Path();
  LogCapture logs;
  std::string error;
  EXPECT_FALSE(LoadScene(engine.scene, dir.Path(), "Broken", &error));
  EXPECT_EQ(error,
            "scenes/Broken.json: /nodes/1/children/0/components/0/_target: dangling reference: no node \"Gone\"");
  // Both the roots and the scene's list of components must be empty, so a component that was
  // registered and then dropped with its node would show as well.
  EXPECT_TRUE(engine.scene.Roots().empty());
  EXPECT_TRUE(engine.scene.AllComponents().empty());
  // The text handed back in error must also be logged, as an error and exactly once.
  EXPECT_EQ(logs.Count(LogLevel::Error, error), 1);
  EXPECT_FALSE(engine.scene.LoadNow("NoSuchScene"));
  EXPECT_FALSE(engine.scene.LoadNow("../scenes/Broken")) << "scene names never leave scenes/";
  EXPECT_TRUE(engine.scene.Roots().empty());
}

// A clean data dir gives exit code 0, a summary on the output stream and nothing on the error
// stream. The error text is attached to the first check so that a fault in the fixtures can be
// read from the test's output.
TEST(ValidateTest, TheFixtureDataIsClean) {
  test::RegisterDataTestComponents();
  std::ostringstream out, err;
  EXPECT_EQ(RunValidate(SKY_FIXTURES_DIR "/data", out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("no errors"), std::string::npos) << out.str();
}

TEST(ValidateTest, ReportsEveryErrorOfEveryFileOnceAndExitsTwo) {
  test::RegisterDataTestComponents();
  test::TempDir dir;
  // Mixes sound and faulty files. b is faulty and is used by both a template and a scene; "with
  // space" has sound content under a name that is not allowed; good must bring no line at all. The
  // layer numbers 40 and 99 both lie outside 0 to 31, one as a definition and one as a use.
  WriteFiles(dir.Path(), {
                             {"physics.json", R"({"layers": {"40": "Far"}})"},
                             {"templates/a.json", R"({"name": "A", "children": [{"template": "b"}]})"},
                             {"templates/b.json", R"({"name": "B", "scale": 2, "active": 0})"},
                             {"templates/good.json", R"({"name": "Good"})"},
                             {"templates/with space.json", R"({"name": "S"})"},
                             {"scenes/Main.json", R"({"nodes": [{"template": "b"}, {"name": "R", "layer": 99}]})"},
                         });
  const ValidationReport report = ValidateDataDir(dir.Path());
  // One physics file, four templates and one scene: the file with the refused name is counted too.
  EXPECT_EQ(report.files, 6);
  // b's own lines come before a's, although a is first by name, because a nests b and can be
  // judged only once b has been compiled. b's two faults are listed once; a and Main each add just
  // a line saying that b has errors. With the full list compared, repeating b's faults for each
  // user would fail here.
  EXPECT_EQ(Lines(report.errors),
            (std::vector<std::string>{
                "physics.json: /layers/40: layer number must be 0 to 31",
                "templates/b.json: /scale: expected a 3-vector [x, y, z], got int",
                "templates/b.json: /active: expected bool, got int",
                "templates/a.json: /children/0/template: template \"b\" has errors",
                "templates/with space.json: invalid template name (letters, digits, '_', '-' and '.' "
                "only)",
                "scenes/Main.json: /nodes/0/template: template \"b\" has errors",
                "scenes/Main.json: /nodes/1/layer: layer 99 is not in 0 to 31",
            }))
      << Joined(report.errors);
  std::ostringstream out, err;
  // Checks the same folder again through the command's entry point. Faults give exit code 2 and go
  // to the error stream, leaving the output stream empty, so a script can tell the two apart.
  EXPECT_EQ(RunValidate(dir.Path(), out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("templates/b.json: /active: expected bool, got int\n"), std::string::npos);
}

}  // namespace
}  // namespace sky

/*
 * Checks the table that maps physics layer names to the numbers 0 to 31 and says which pairs of
 * layers collide. Parsing is tested on inline JSON, for accepted tables and for the wording of
 * refusals. The same rules are then followed through files: an engine reading physics.json from
 * its data directory, a direct load by path, and the JSON of the game itself. Failures travel in a
 * DataError, whose Format() gives the text compared here.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/Log.h"
#include "platform/data/PhysicsLayers.h"
#include "support/TempDir.h"

namespace sky {
namespace {

TEST(PhysicsLayersTest, AFileNamesLayersAndListsThePairsThatMeet) {
  DataError error;
  const auto t = ParseLayerTable(R"({"layers": {"6": "Member", "7": "NotMember", "12": "Gem", "0": "Default"},
                                     "collide": [["Member", "NotMember"], ["Gem", "Member"], ["Default", "Default"]]})",
                                 "physics.json", error);
  ASSERT_TRUE(t) << error.Format();
  EXPECT_EQ(t->FromName("Member"), 6);
  EXPECT_EQ(t->FromName("Water"), 4);  // the engine's layers are always there
  EXPECT_EQ(t->FromName("Nobody"), -1);
  EXPECT_EQ(t->Name(12), "Gem");
  EXPECT_EQ(t->Name(13), "");
  EXPECT_TRUE(t->Meet(6, 7));
  EXPECT_TRUE(t->Meet(7, 6));
  EXPECT_TRUE(t->Meet(6, 12));
  EXPECT_TRUE(t->Meet(0, 0));
  // Once a collide list exists, a pair has to be in it to meet. Layer 6 is listed with 7 and 12
  // but not with itself, so two Members pass through each other.
  EXPECT_FALSE(t->Meet(6, 6));
  EXPECT_FALSE(t->Meet(7, 12));
  EXPECT_FALSE(t->Meet(0, 6));
  // One bit for each layer that meets layer 6: bits 7 and 12 give 128 + 4096 = 4224. Bit 12 is set
  // although the file lists that pair with Gem first.
  EXPECT_EQ(t->MaskOf(6), (1u << 7) | (1u << 12));
}

TEST(PhysicsLayersTest, WithoutPairsEveryLayerMeetsEveryLayer) {
  DataError error;
  const auto t = ParseLayerTable(R"({"layers": {"9": "Obstruction"}})", "physics.json", error);
  ASSERT_TRUE(t) << error.Format();
  EXPECT_TRUE(t->Meet(9, 9));
  // Layer 31 has no name here and still meets layer 0: the default covers the numbers, not just
  // the named layers.
  EXPECT_TRUE(t->Meet(0, 31));
  EXPECT_EQ(t->FromName("Obstruction"), 9);
}

TEST(PhysicsLayersTest, BadFilesNameTheFileAndThePlace) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The path after the file name walks into the JSON: /collide/0/1 is the second name of the first
  // pair. Layer keys are judged as text, so "06" is refused although it reads as 6. A repeated
  // name is reported at the later entry and points back to the earlier number.
  const Case cases[] = {
      {R"({"layers": {"6": "Member"}, "colide": []})", "physics.json: /colide: unknown field"},
      {R"({"layers": {"32": "Far"}})", "physics.json: /layers/32: layer number must be 0 to 31"},
      {R"({"layers": {"06": "Member"}})", "physics.json: /layers/06: layer number must be 0 to 31"},
      {R"({"layers": {"-1": "Member"}})", "physics.json: /layers/-1: layer number must be 0 to 31"},
      {R"({"layers": {"6": 6}})", "physics.json: /layers/6: expected a layer name"},
      {R"({"layers": {"6": ""}})", "physics.json: /layers/6: empty layer name"},
      {R"({"layers": {"0": "Ground"}})", "physics.json: /layers/0: layer 0 is the engine's \"Default\""},
      {R"({"layers": {"3": "Mine"}})", "physics.json: /layers/3: layer 3 is reserved by the engine"},
      {R"({"layers": {"6": "Member", "7": "Member"}})", "physics.json: /layers/7: name \"Member\" is already layer 6"},
      {R"({"layers": {"6": "Member"}, "collide": [["Member", "Membr"]]})",
       "physics.json: /collide/0/1: unknown layer \"Membr\""},
      {R"({"collide": [["Default"]]})", "physics.json: /collide/0: expected a pair of layer names"},
      {R"({"collide": [["Default", 0]]})", "physics.json: /collide/0/1: expected a layer name"},
      {R"({"collide": {"Default": "Default"}})", "physics.json: /collide: expected a list"},
      {R"([1, 2])", "physics.json: expected an object"},
      {R"({"layers": {)", "physics.json: line 1, column 12: invalid JSON"},
      // Through the strict parser: a number no double holds is refused, not thrown, and a key
      // given twice is an error rather than the last one silently winning.
      {R"({"layers": {"6": "Member"}, "collide": [["Member", 1e999]]})",
       "physics.json: line 1, column 56: invalid JSON: number overflow parsing '1e999'"},
      {R"({"layers": {"6": "Member", "6": "Gem"}})", "physics.json: /layers/6: duplicate key \"6\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DataError error;
    EXPECT_FALSE(ParseLayerTable(c.text, "physics.json", error));
    const std::string line = error.Format();
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the parser may add detail after the expected text, as long as it stays on one line.
    EXPECT_EQ(line.rfind(c.message, 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST(PhysicsLayersTest, TheEngineReadsItsDataDirectory) {
  test::TempDir dir;
  struct Case {
    const char* file;  // nullptr: no file
    bool error;
    bool memberMeetsGem;
  };
  const Case cases[] = {
      {nullptr, false, true},
      {R"({"layers": {"6": "Member", "12": "Gem"}, "collide": [["Member", "Gem"]]})", false, true},
      {R"({"layers": {"6": "Member", "12": "Gem"}, "collide": [["Member", "Member"]]})", false, false},
      {R"({"layers": {"6": "Member"}, "collide": [["Member", "Gem"]]})", true, true},  // falls back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    std::filesystem::remove(dir.File("physics.json"));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the engine reads it.
    if (c.file) std::ofstream(dir.File("physics.json")) << c.file;
    LogCapture logs;
    Engine engine;
    engine.dataDir = dir.Path();
    const PhysicsLayers& layers = engine.Get<PhysicsLayers>();
    EXPECT_EQ(!layers.LoadError().empty(), c.error) << layers.LoadError();
    EXPECT_EQ(logs.Count(LogLevel::Error, "physics.json: /collide/0/1: unknown layer \"Gem\""), c.error ? 1 : 0);
    // In the last case Gem is unknown and the whole file is dropped: 6 and 12 meet because the
    // fallback lets them, and layer 6 loses the name Member as well.
    EXPECT_EQ(layers.Table().Meet(6, 12), c.memberMeetsGem);
    EXPECT_EQ(LayerFromName("Default"), 0);
    EXPECT_EQ(LayerName(6), c.file && !c.error ? "Member" : "");
  }
}

TEST(PhysicsLayersTest, AMissingFileIsAnErrorWhenAskedFor) {
  DataError error;
  // Loading by path fails on a missing file, whereas the engine above takes its absence as normal
  // and leaves LoadError empty.
  EXPECT_FALSE(LoadLayerTable("/nonexistent/physics.json", error));
  EXPECT_EQ(error.Format(), "/nonexistent/physics.json: cannot read: no such file");
}

// The game's own matrix: who meets whom on the track.
TEST(PhysicsLayersTest, TheGameDataMatrix) {
  DataError error;
  const auto t = LoadLayerTable(std::string(SKY_SOURCE_DATA_DIR) + "/physics.json", error);
  ASSERT_TRUE(t) << error.Format();
  const char* names[] = {"Default", "Member", "NotMember", "Dead", "Obstruction", "Enemy", "EnemyFindArea", "Gem"};
  const int numbers[] = {0, 6, 7, 8, 9, 10, 11, 12};
  // The two arrays are paired by index, so the bound 8 has to follow the length of both.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t->FromName(names[i]), numbers[i]) << names[i];
  struct Pair {
    const char* a;
    const char* b;
    bool meet;
  };
  const Pair pairs[] = {
      {"Member", "NotMember", true},  {"Member", "Obstruction", true},  {"Member", "Enemy", true},
      {"Member", "Gem", true},        {"EnemyFindArea", "Enemy", true}, {"Dead", "Default", true},
      {"Enemy", "Default", true},     {"Member", "Member", false},      {"Member", "Dead", false},
      {"Dead", "Obstruction", false}, {"Dead", "Enemy", false},         {"Dead", "Dead", false},
      {"Member", "Default", false},   {"NotMember", "Gem", false},      {"Enemy", "Enemy", false},
  };
  for (const Pair& p : pairs) EXPECT_EQ(t->Meet(t->FromName(p.a), t->FromName(p.b)), p.meet) << p.a << " / " << p.b;
}

}  // namespace
}  // namespace sky

// Replays: a run driven through the play loop's clock at uneven display frames, from saved
// progress, is recorded as play records it and `skychain sim --replay` reproduces its level
// reports exactly; replays of other data, over a player's own preferences, or that are no
// replays at all are refused with one line and exit 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/host/FrameClock.h"
#include "platform/prefs/PrefsService.h"
#include "support/TempDir.h"
#include "tools/AutoPlayer.h"
#include "tools/Replay.h"

namespace sky {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

struct Outcome {
  int exit = -1;
  std::string out, err;
};

Outcome Skychain(const test::TempDir& dir, const std::string& args) {
  const std::string command = std::string(SKY_BINARY_DIR) + "/src/skychain " + args + " --data " + SKY_SOURCE_DATA_DIR +
                              " >" + dir.File("out.txt") + " 2>" + dir.File("err.txt");
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(dir.File("out.txt")), Read(dir.File("err.txt"))};
}

// Two levels from saved progress (three levels cleared, some coins), played by the bot through
// the fixed-step clock as the play driver runs it, and recorded.
std::string RecordRun(const test::TempDir& dir, std::vector<std::string>& reports) {
  Engine engine;
  const unsigned seed = 99;
  EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("player"), .seed = seed}));
  Prefs& prefs = engine.Get<PrefsService>().Store();
  prefs.SetInt("GDPR_OK", 1);
  prefs.SetInt("CLEARED_LEVEL", 3);
  prefs.SetInt("TotalCoin", 50);
  PlayRecording recording;
  std::string error;
  EXPECT_TRUE(recording.Start(engine, "GameScene", seed, false, error)) << error;
  EXPECT_TRUE(engine.scene.LoadNow("GameScene"));
  AutoPlayer player(5);
  FrameClock clock;
  const double frames[] = {1 / 30.0, 1 / 144.0, 1 / 20.0, 1 / 60.0, 0.3};
  for (int f = 0; f < 20000 && recording.Reports().size() < 2; ++f)
    for (int i = clock.Advance(frames[f % 5]); i > 0; --i) {
      player.BeforeFrame(engine);
      recording.BeforeStep(engine);
      engine.Step(static_cast<float>(clock.Step()));
    }
  EXPECT_GT(clock.Dropped(), 0.0);
  EXPECT_TRUE(recording.Finish(engine));
  reports = recording.Reports();
  return recording.Path();
}

TEST(Replay, RecordedLoopRunReplaysToTheSameReports) {
  test::TempDir dir;
  std::vector<std::string> reports;
  const std::string replay = RecordRun(dir, reports);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("\"level\":4"), std::string::npos) << reports[0];
  EXPECT_EQ(std::filesystem::path(replay).parent_path(), std::filesystem::path(dir.File("player/replays")));

  const Outcome replayed = Skychain(dir, "sim --replay " + replay);
  EXPECT_EQ(replayed.exit, 0) << replayed.err;
  EXPECT_EQ(Lines(replayed.out), reports);
  // The player's own progress is left alone.
  EXPECT_FALSE(std::filesystem::exists(dir.File("player/replays/prefs.sqlite3")));

  // A replay that does not end as recorded says where it differs.
  std::string text = Read(replay);
  const std::size_t report = text.find("# report ");
  text.replace(report, 9, "# report {\"level\":0}\n# x ");
  std::ofstream(dir.File("edited.txt")) << text;
  const Outcome edited = Skychain(dir, "sim --replay " + dir.File("edited.txt"));
  EXPECT_EQ(edited.exit, 1);
  EXPECT_NE(edited.err.find("replay differs from the recorded run at level report 1"), std::string::npos) << edited.err;

  // A recording that reports a level the replay never ends, whole or cut off mid-line, and
  // says nothing of where it ended: a difference too, not a pass.
  std::string unended = Read(replay);
  unended.erase(unended.find("# end "));
  for (const std::string& extra :
       {std::string("# report {\"level\":6,\"result\":\"clear\"}\n"), std::string("# report {\"level\":6,\"res\n")}) {
    SCOPED_TRACE(extra);
    std::ofstream(dir.File("unended.txt"), std::ios::trunc) << unended << extra;
    const Outcome o = Skychain(dir, "sim --replay " + dir.File("unended.txt"));
    EXPECT_EQ(o.exit, 1);
    EXPECT_NE(o.err.find("at level report 3: recorded {\"level\":6"), std::string::npos) << o.err;
  }
}

TEST(Replay, RefusesOtherDataAPlayersPreferencesAndNonReplays) {
  test::TempDir dir;
  const std::string header = "# skychain replay 1\n# version 0.1.0\n# seed 1\n# scene GameScene\n";
  std::ofstream(dir.File("other-data.txt")) << header << "# data 0123456789abcdef\n10 down 1 2\n";
  std::ofstream(dir.File("ours.txt")) << header << "# data " << DataVersion(SKY_SOURCE_DATA_DIR) << "\n10 down 1 2\n";
  std::ofstream(dir.File("script.txt")) << "10 down 1 2\n";
  std::ofstream(dir.File("far.txt")) << header << "# data 1\n# end 99999999999\n";
  std::ofstream(dir.File("bad-pref.txt")) << header << "# data 1\n# pref int \"A\" \"x\"\n";
  std::filesystem::create_directories(dir.File("used"));
  std::ofstream(dir.File("used/prefs.sqlite3")) << "";
  struct Case {
    std::string args, says;
  };
  for (const Case& c : {
           Case{"sim --replay " + dir.File("other-data.txt"),
                "was recorded with data version 0123456789abcdef (skychain 0.1.0); "},
           Case{"sim --replay " + dir.File("ours.txt") + " --user-dir " + dir.File("used"),
                "already holds preferences"},
           Case{"sim --replay " + dir.File("script.txt"), "script.txt: not a replay"},
           Case{"sim --replay " + dir.File("bad-pref.txt"),
                "bad-pref.txt:6: \"pref\": \"x\" is not a value of type int"},
           Case{"sim --replay " + dir.File("ours.txt") + " --seed 3", "--replay excludes --seed"},
           Case{"sim --replay " + dir.File("far.txt"), "far.txt:6: \"end\" 99999999999 is past the last frame"},
       }) {
    SCOPED_TRACE(c.args);
    const Outcome o = Skychain(dir, c.args);
    EXPECT_EQ(o.exit, 2);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  // The replay of our own data plays, in a user dir made and removed for it.
  const Outcome ours = Skychain(dir, "sim --replay " + dir.File("ours.txt"));
  EXPECT_EQ(ours.exit, 0) << ours.err;
}

TEST(Replay, ReportsOfOlderRecordingsMatchWithoutTheFieldsAddedSince) {
  const std::string now = R"({"level":1,"reward":30,"bonus":true,"bonus_coins":30})";
  struct Case {
    std::string recorded;
    bool same;
  };
  for (const Case& c : {
           Case{now, true},
           Case{R"({"level":1,"reward":30,"bonus":true})", true},
           Case{R"({"level":1,"reward":31,"bonus":true})", false},
           Case{R"({"level":1,"reward":30,"bonus":true,"bonus_coins":0})", false},
           Case{R"({"level":1,"reward":30,"bonus":true,"gone":1})", false},
           Case{"nothing", false},
       }) {
    SCOPED_TRACE(c.recorded);
    EXPECT_EQ(SameReport(c.recorded, now), c.same);
  }
}

}  // namespace
}  // namespace sky

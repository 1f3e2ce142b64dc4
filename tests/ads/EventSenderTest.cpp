/*
 * Drives an EventSender inside a booted engine and checks what it leaves behind: two JSON-lines
 * files under the user dir, the counters in the preferences and the records in the trace. Each
 * report adds one line to the progression file and one or two to the events file, the second being
 * a milestone. Tests therefore note the length of the events file before a report and read from
 * that index afterwards. A Launch stands for one run of the game, and two on the same directory
 * make a restart.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/EventSender.h"
#include "game/Boot.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/TempDir.h"

namespace sky {
namespace {

using nlohmann::json;

// A file that does not exist gives an empty list, which is what a test sees before the first
// report; a broken line makes the parser throw and fails the test.
std::vector<json> ReadLog(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// One game launch on a user dir, with the sender in the scene and started.
struct Launch {
  explicit Launch(const std::string& userDir) {
    // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = userDir}));
    // Capture starts before the sender is created, so that its initialise record is kept for the
    // trace test.
    engine.trace.Capture();
    sender = &engine.scene.CreateNode("EventSender").AddComponent<EventSender>();
    engine.RunFrames(1);
  }
  // Read afresh from disk on every call, so the tests also require a report to be written by the
  // time the posting call returns.
  std::vector<json> Progression() const { return ReadLog(engine.userDir + "/analytics/progression.jsonl"); }
  std::vector<json> Events() const { return ReadLog(engine.userDir + "/analytics/events.jsonl"); }
  Engine engine;
  // Owned by the scene of `engine`, so it is valid only as long as this launch.
  EventSender* sender = nullptr;
};

// What one report sent: the progression names, the event with its parameter, and the milestone
// event if any.
struct Sent {
  std::string name1, name2, event, param;
  std::int64_t value = 0;
  // Empty when the report sent no milestone.
  std::string milestone;
};

// The two indexes differ because milestones add lines to the events file only: after interstitial
// views 1 to 3 there are three progression lines but four events. Call it straight after the
// report, as any line after `eventIndex` is taken for its milestone.
Sent LastReport(const Launch& launch, std::size_t progressionIndex, std::size_t eventIndex) {
  const auto progression = launch.Progression();
  const auto events = launch.Events();
  Sent s;
  // at() throws when the line is not there, so a report that was never written fails the test.
  const json& p = progression.at(progressionIndex);
  EXPECT_EQ(p["status"], "complete");
  s.name1 = p["names"][0];
  s.name2 = p["names"][1];
  const json& e = events.at(eventIndex);
  s.event = e["event"];
  s.param = e["param"];
  s.value = e["value"];
  if (eventIndex + 1 < events.size()) {
    EXPECT_FALSE(events[eventIndex + 1].contains("param"));
    s.milestone = events[eventIndex + 1]["event"];
  }
  return s;
}

TEST(EventSender, InterstitialViewsCountFromOneAndSendMilestonesOnTheirList) {
  test::TempDir dir;
  Launch launch(dir.Path());
  struct Case {
    int view;
    const char* name1;
    const char* milestone;
  };
  const Case cases[] = {{1, "Inst_001", ""},
                        {2, "Inst_002", ""},
                        {3, "Inst_003", "inst_shown_3"},
                        {10, "Inst_010", "inst_shown_10"},
                        {11, "Inst_011", ""},
                        {12, "Inst_012", "inst_shown_12"}};
  int view = 0;
  for (const Case& c : cases) {
    // Posts the views between two cases without checking them: going from 3 to 10 sends views 4 to
    // 9 here, and the tenth is posted below.
    while (view < c.view - 1) {
      launch.sender->PostInterstitialAdShown();
      ++view;
    }
    const std::size_t before = launch.Events().size();
    launch.sender->PostInterstitialAdShown();
    ++view;
    const Sent s = LastReport(launch, static_cast<std::size_t>(view - 1), before);
    EXPECT_EQ(s.name1, c.name1);
    EXPECT_EQ(s.name2, "INST_Progress");
    EXPECT_EQ(s.event, "inst_shown");
    EXPECT_EQ(s.param, "count");
    EXPECT_EQ(s.value, c.view);
    EXPECT_EQ(s.milestone, c.milestone) << "view " << c.view;
    EXPECT_EQ(PrefsService::Current().GetInt("INST_COUNT"), c.view);
  }
}

TEST(EventSender, EachOfTheFirstTenRewardedViewsIsAMilestone) {
  test::TempDir dir;
  Launch launch(dir.Path());
  // One past the tenth, to show that the milestones stop.
  for (int view = 1; view <= 11; ++view) {
    const std::size_t before = launch.Events().size();
    launch.sender->PostRewardAdShown();
    const Sent s = LastReport(launch, static_cast<std::size_t>(view - 1), before);
    EXPECT_EQ(s.name1, "Rwd_" + EventSender::Format000(view));
    EXPECT_EQ(s.name2, "RWD_Progress");
    EXPECT_EQ(s.event, "rwd_shown");
    EXPECT_EQ(s.value, view);
    EXPECT_EQ(s.milestone, view <= 10 ? "rwd_shown_" + std::to_string(view) : "") << "view " << view;
  }
  EXPECT_EQ(PrefsService::Current().GetInt("RWD_COUNT"), 11);
  // The default of -1 comes back only if the key was never set, so rewarded views leave the
  // interstitial counter alone.
  EXPECT_EQ(PrefsService::Current().GetInt("INST_COUNT", -1), -1);
}

TEST(EventSender, LevelUpReportsTheLevelItIsGiven) {
  test::TempDir dir;
  Launch launch(dir.Path());
  struct Case {
    int level;
    const char* name1;
    const char* milestone;
  };
  // The levels jump about on purpose: the value sent is the argument, not a running count.
  // Neighbours 4 and 5 show that only listed levels have a milestone.
  const Case cases[] = {{0, "Level_000", ""},  {4, "Level_004", "level_end_4"},
                        {5, "Level_005", ""},  {35, "Level_035", "level_end_35"},
                        {42, "Level_042", ""}, {1234, "Level_1234", ""}};
  std::size_t index = 0;
  for (const Case& c : cases) {
    const std::size_t before = launch.Events().size();
    launch.sender->PostLevelUp(c.level);
    const Sent s = LastReport(launch, index++, before);
    EXPECT_EQ(s.name1, c.name1);
    EXPECT_EQ(s.name2, "Level_Progress");
    EXPECT_EQ(s.event, "level_end");
    EXPECT_EQ(s.param, "level");
    EXPECT_EQ(s.value, c.level);
    EXPECT_EQ(s.milestone, c.milestone) << "level " << c.level;
  }
  // Levels are not counted.
  EXPECT_FALSE(PrefsService::Current().HasKey("INST_COUNT"));
}

TEST(EventSender, FormatsNumbersWithAtLeastThreeDigits) {
  EXPECT_EQ(EventSender::Format000(5), "005");
  EXPECT_EQ(EventSender::Format000(42), "042");
  EXPECT_EQ(EventSender::Format000(1000), "1000");
  // The sign is not one of the three digits.
  EXPECT_EQ(EventSender::Format000(-5), "-005");
}

TEST(EventSender, TheThousandthInterstitialHasFourDigits) {
  test::TempDir dir;
  Launch launch(dir.Path());
  // Set after the sender has started, so the test also needs the counter to be read at the time of
  // the report.
  PrefsService::Current().SetInt("INST_COUNT", 999);
  launch.sender->PostInterstitialAdShown();
  const Sent s = LastReport(launch, 0, 0);
  EXPECT_EQ(s.name1, "Inst_1000");
  EXPECT_EQ(s.milestone, "");
}

// A restart goes on from the stored counters, with the same installation id and the event
// numbers following the last ones written.
TEST(EventSender, CountersAndEventNumbersGoOnAfterARestart) {
  test::TempDir dir;
  std::string id;
  {
    // The inner scope ends the first launch, engine included, before the second opens the same
    // directory.
    Launch first(dir.Path());
    first.sender->PostInterstitialAdShown();
    first.sender->PostInterstitialAdShown();
    first.sender->PostRewardAdShown();
    id = first.Events().front()["id"];
    EXPECT_EQ(id.size(), 36u);
  }
  Launch second(dir.Path());
  second.sender->PostInterstitialAdShown();
  second.sender->PostRewardAdShown();
  const auto progression = second.Progression();
  ASSERT_EQ(progression.size(), 5u);
  EXPECT_EQ(progression[3]["names"][0], "Inst_003");
  EXPECT_EQ(progression[4]["names"][0], "Rwd_002");
  const auto events = second.Events();
  EXPECT_EQ(events.back()["event"], "rwd_shown_2");
  // The second launch writes four events: inst_shown, inst_shown_3, rwd_shown and rwd_shown_2. The
  // interstitial milestone is thus third from the end, at index 5 of 8, since the first launch
  // wrote four as well.
  EXPECT_EQ(events[events.size() - 3]["event"], "inst_shown_3");
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["id"], id);
    // Numbers run from 1 without a gap across both launches.
    EXPECT_EQ(events[i]["seq"], static_cast<int>(i) + 1);
    EXPECT_TRUE(events[i].contains("game_time") && events[i].contains("wall_time"));
  }
}

TEST(EventSender, ReportsReachTheTraceAndASecondSenderRemovesItself) {
  test::TempDir dir;
  Launch launch(dir.Path());
  Node& extra = launch.engine.scene.CreateNode("Extra");
  extra.AddComponent<EventSender>();
  // No frame has run since the component was added, so the duplicate must remove its node at once.
  EXPECT_FALSE(extra.IsAlive());
  EXPECT_EQ(EventSender::Singleton.Get(), launch.sender);

  launch.sender->PostInterstitialAdShown();
  const auto lines = launch.engine.trace.RecordsOfType("sdk");
  // Exactly three also means that the second sender initialised nothing and that a first view has
  // no milestone.
  ASSERT_EQ(lines.size(), 3u);  // initialise, progression, event
  EXPECT_EQ(lines[0].Str("call"), "initialize") << lines[0];
  EXPECT_EQ(lines[1].Str("name1"), "Inst_001") << lines[1];
  EXPECT_TRUE(lines[2].Has({{"name", "inst_shown"}, {"param", "count"}, {"value", 1}})) << lines[2];
}

}  // namespace
}  // namespace sky

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/sdk/analytics/AnalyticsLog.h"
#include "support/TempDir.h"

namespace sky {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(AnalyticsLog, EachEventIsInTheFileWhenAppendReturns) {
  test::TempDir dir;
  AnalyticsLog log(dir.Path(), "events", "id-1");
  const std::string& line = log.Append("\"event\":\"a\"", 1.5);
  EXPECT_EQ(
      line.rfind(
          "{\"id\":\"id-1\",\"stream\":\"events\",\"seq\":1,\"event\":\"a\",\"game_time\":1.500,\"wall_time\":\"", 0),
      0u)
      << line;
  EXPECT_EQ(Slurp(log.Path()), line + "\n");
  log.Append("\"event\":\"b\"", 2);
  EXPECT_EQ(log.NextSeq(), 3);
}

// The process is killed right after its last call: nothing it sent is lost.
TEST(AnalyticsLog, AKilledProcessKeepsEveryEventItSent) {
  test::TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AnalyticsLog log(dir.Path(), "events", "id-1");
    for (int i = 0; i < 3; ++i) log.Append("\"event\":\"e\"", i);
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string text = Slurp(dir.File("events.jsonl"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_NE(text.find("\"seq\":3,"), std::string::npos);
}

// A kill in the middle of a write leaves a line without its end: it is cut off, and numbering
// goes on after the last whole line.
TEST(AnalyticsLog, AHalfWrittenLastLineIsDroppedAtTheNextOpen) {
  test::TempDir dir;
  std::string whole;
  {
    AnalyticsLog log(dir.Path(), "events", "id-1");
    log.Append("\"event\":\"a\"", 0);
    whole = Slurp(log.Path());
  }
  { std::ofstream(dir.File("events.jsonl"), std::ios::app) << "{\"id\":\"id-1\",\"seq\":2,\"ev"; }
  LogCapture logs;
  AnalyticsLog log(dir.Path(), "events", "id-1");
  EXPECT_EQ(logs.Count(LogLevel::Warning, "half-written line"), 1);
  EXPECT_EQ(Slurp(log.Path()), whole);
  EXPECT_EQ(log.NextSeq(), 2);
  log.Append("\"event\":\"b\"", 0);
  EXPECT_NE(Slurp(log.Path()).find("\n{\"id\":\"id-1\",\"stream\":\"events\",\"seq\":2,\"event\":\"b\""),
            std::string::npos);
}

TEST(AnalyticsLog, TheInstallationIdIsMadeOnceAndKept) {
  test::TempDir dir;
  const std::string id = AnalyticsInstallationId(dir.Path());
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(AnalyticsInstallationId(dir.Path()), id);
  // A damaged file gets a new id rather than a broken one.
  std::ofstream(dir.File("installation-id"), std::ios::trunc) << "garbage";
  const std::string fresh = AnalyticsInstallationId(dir.Path());
  EXPECT_EQ(fresh.size(), 36u);
  EXPECT_NE(fresh, id);
  EXPECT_EQ(AnalyticsInstallationId(""), "");
}

}  // namespace
}  // namespace sky

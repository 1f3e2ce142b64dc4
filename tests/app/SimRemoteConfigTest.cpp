#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace sky {
namespace {

using test::LoopbackServer;

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The game as a player starts it: three levels with the bot, remote values from `url`.
int RunSim(const test::TempDir& dir, const std::string& url, const std::string& name) {
  const std::string config = dir.File(name + "-config.json");
  std::ofstream(config) << R"({"remote_config": {"url": ")" << url << R"(", "timeout_seconds": 1}})";
  const std::string cmd = std::string(SKY_BINARY_DIR) + "/src/skychain sim --autoplay --levels 3 --data " +
                          SKY_SOURCE_DATA_DIR + " --config " + config + " --user-dir " + dir.File(name) + " --trace " +
                          dir.File(name + ".trace") + " --report " + dir.File(name + ".report") + " 2>" +
                          dir.File(name + ".err");
  return std::system(cmd.c_str());
}

TEST(SimRemoteConfig, AFetchedSpanIsAppliedAndAServiceThatIsDownLeavesTheGamePlaying) {
  test::TempDir dir;
  LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"InterstitalSpan": 45, "StageIdList": "2,1"})", "application/json");
  });
  const std::string url = server.Url("/rc.json");
  ASSERT_EQ(RunSim(dir, url, "up"), 0) << Slurp(dir.File("up.err"));
  const std::string up = Slurp(dir.File("up.trace"));
  EXPECT_NE(up.find("\"msg\":\"Fetch completed successfully!\""), std::string::npos);
  EXPECT_NE(up.find("\"type\":\"remote_config\",\"StageIdList\":\"2,1\""), std::string::npos);
  EXPECT_NE(up.find("\"InterstitalSpan\":45"), std::string::npos);
  EXPECT_EQ(Lines(Slurp(dir.File("up.report"))), 3);
  EXPECT_EQ(server.Requests(), 1);

  server.Stop();
  ASSERT_EQ(RunSim(dir, url, "down"), 0) << Slurp(dir.File("down.err"));
  const std::string down = Slurp(dir.File("down.trace"));
  EXPECT_NE(down.find("\"msg\":\"Fetch encountered an error.\""), std::string::npos);
  EXPECT_NE(down.find("\"msg\":\"Fetch failed for unknown reason\""), std::string::npos);
  EXPECT_EQ(down.find("\"type\":\"remote_config\""), std::string::npos);
  EXPECT_EQ(Lines(Slurp(dir.File("down.report"))), 3);
}

}  // namespace
}  // namespace sky

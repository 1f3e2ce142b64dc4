// docs/PRIVACY.md lists every field and HTTP header the game sends; the bot plays the shipped
// game against a loopback collector and a loopback remote-configuration server, and what arrives
// must be what the table lists: a new field, or one the table promises that never comes, fails.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/core/Input.h"
#include "platform/scene/Engine.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "tools/AutoPlayer.h"

namespace sky {
namespace {

using test::LoopbackServer;
using Names = std::set<std::string>;

struct Row {
  Names fields, headers;
};

// The backticked words of one table cell.
Names Ticked(const std::string& cell) {
  Names out;
  for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    out.insert(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

// The rows of the table under "## What leaves the device", by the name in their first column.
std::map<std::string, Row> Table() {
  std::ifstream in(std::string(SKY_SOURCE_DATA_DIR) + "/../docs/PRIVACY.md");
  std::map<std::string, Row> rows;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## ")) inSection = line == "## What leaves the device";
    if (!inSection || !line.starts_with("| `")) continue;
    std::vector<std::string> cells;
    std::stringstream ss(line.substr(1));
    for (std::string cell; std::getline(ss, cell, '|');) cells.push_back(cell);
    if (cells.size() < 4) continue;
    const Names key = Ticked(cells[0]);
    if (key.size() == 1) rows[*key.begin()] = {Ticked(cells[2]), Ticked(cells[3])};
  }
  return rows;
}

// What a server got: per log (or "remote configuration"), the fields and header names seen.
struct Seen {
  void Take(const httplib::Request& req, const std::string& remoteTarget) {
    std::lock_guard lock(mutex);
    Names headers;
    for (const auto& [name, value] : req.headers)
      // The server's own notes about the connection, not headers that were sent.
      if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) headers.insert(name);
    if (req.method == "GET") {
      Row& r = rows["remote configuration"];
      r.headers.insert(headers.begin(), headers.end());
      EXPECT_EQ(req.target, remoteTarget);
      EXPECT_TRUE(req.body.empty());
      return;
    }
    const nlohmann::json batch = nlohmann::json::parse(req.body, nullptr, false);
    ASSERT_TRUE(batch.is_array()) << req.body;
    for (const auto& event : batch) {
      const std::string name = event.value("event", "");
      Row& r = rows[name == "progression" ? "progression" : name == "connect" ? "attribution" : "events"];
      for (const auto& [field, value] : event.items()) r.fields.insert(field);
      r.headers.insert(headers.begin(), headers.end());
      counts[name] += 1;
    }
  }
  std::mutex mutex;
  std::map<std::string, Row> rows;
  std::map<std::string, int> counts;
  bool Enough() {
    std::lock_guard lock(mutex);
    return counts["inst_shown"] > 0 && counts["rwd_shown"] > 0 && counts["connect"] > 1;
  }
};

TEST(PrivacyTable, TheFieldsAndHeadersTheGameSendsAreTheOnesTheTableLists) {
  const auto table = Table();
  ASSERT_EQ(table.size(), 4u) << "progression, events, attribution, remote configuration";

  test::TempDir dir;
  Seen seen;
  LoopbackServer collector([&](const httplib::Request& req, httplib::Response& res) {
    seen.Take(req, "");
    res.set_content("{}", "application/json");
  });
  LoopbackServer remote([&](const httplib::Request& req, httplib::Response& res) {
    seen.Take(req, "/rc.json");
    res.set_content(R"({"InterstitalSpan": 0})", "application/json");
  });
  const std::string config = dir.File("deploy.json");
  std::ofstream(config) << R"({"analytics": {"url": ")" << collector.Url("/collect")
                        << R"(", "batch_size": 3, "retry_initial_seconds": 0.1},
                              "remote_config": {"url": ")"
                        << remote.Url("/rc.json") << R"("}})";
  Engine engine;
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("user"), .configFile = config}));
  ASSERT_TRUE(engine.scene.LoadNow("LoadingScene"));
  // The bot accepts the consent screen and plays until an interstitial and a rewarded ad have
  // been seen (with their milestone events); a trip to the background makes a second attribution
  // connect.
  AutoPlayer bot(1);
  for (long frame = 0; frame < 60L * 60 * 8 && !seen.Enough(); ++frame) {
    if (frame == 1200) engine.input.device.push_back({DeviceEventType::Background});
    if (frame == 1210) engine.input.device.push_back({DeviceEventType::Foreground});
    bot.BeforeFrame(engine);
    engine.Frame(1 / 60.f);
  }
  engine.RunFrames(120);
  collector.Stop();
  remote.Stop();

  ASSERT_TRUE(seen.Enough());
  std::lock_guard lock(seen.mutex);
  for (const auto& [name, row] : table) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(seen.rows.count(name)) << "nothing of this row arrived";
    const Row& got = seen.rows.at(name);
    EXPECT_EQ(got.fields, row.fields);
    for (const std::string& header : got.headers) EXPECT_TRUE(row.headers.count(header)) << "unlisted " << header;
  }
  for (const auto& [name, row] : seen.rows) EXPECT_TRUE(table.count(name)) << name << " is not in the table";
}

}  // namespace
}  // namespace sky

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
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

// The game as a player starts it, with `config` laid over the shipped configuration; `user` names
// the user dir and the run's files.
int RunSimWith(const test::TempDir& dir, const std::string& config, const std::string& user,
               const std::string& run = "--autoplay --levels 3") {
  const std::string file = dir.File(user + "-config.json");
  std::ofstream(file) << config;
  const std::string cmd = "timeout 120 " + std::string(SKY_BINARY_DIR) + "/src/skychain sim " + run + " --data " +
                          SKY_SOURCE_DATA_DIR + " --config " + file + " --user-dir " + dir.File(user) + " --trace " +
                          dir.File(user + ".trace") + " --report " + dir.File(user + ".report") + " 2>" +
                          dir.File(user + ".err");
  return std::system(cmd.c_str());
}

// Three levels with the bot, remote values from `url`.
int RunSim(const test::TempDir& dir, const std::string& url, const std::string& name) {
  return RunSimWith(dir, R"({"remote_config": {"url": ")" + url + R"(", "timeout_seconds": 1}})", name);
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

// Keeps every analytics event it is sent, by log ("p" progression, "a" attribution, "e" events)
// and number.
std::string LogOf(const std::string& event) { return event == "progression" ? "p" : event == "connect" ? "a" : "e"; }

// Dedupes as the README says, by stream and number (one installation here): an event sent again
// after its acknowledgement was lost is kept once.
struct Collector {
  std::mutex mutex;
  std::set<std::pair<std::string, int>> events;
  void Take(const httplib::Request& req) {
    const nlohmann::json batch = nlohmann::json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex);
    if (batch.is_array())
      for (const auto& e : batch) {
        EXPECT_EQ(e.value("stream", "").substr(0, 1), LogOf(e.value("event", ""))) << e.dump();
        events.insert({e.value("stream", "").substr(0, 1), e.value("seq", 0)});
      }
  }
};

// What the logs of a user dir hold, keyed as the collector keeps them.
std::set<std::pair<std::string, int>> Logged(const std::string& userDir) {
  std::set<std::pair<std::string, int>> out;
  for (const auto& [file, key] :
       {std::pair{"progression.jsonl", "p"}, std::pair{"attribution.jsonl", "a"}, std::pair{"events.jsonl", "e"}}) {
    std::ifstream in(userDir + "/analytics/" + file);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.insert({key, nlohmann::json::parse(line).value("seq", 0)});
  }
  return out;
}

// Both network services pointed at a faulty server: the bot plays its levels at the usual pace,
// the defaults stay, and a later launch with the collector working delivers every event once.
TEST(SimRemoteConfig, EachNetworkFaultLeavesTheGamePlayingAndLosesNoEvent) {
  using Scheme = LoopbackServer::Scheme;
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  Collector collector;
  struct Fault {
    const char* name;
    // The answer to the configuration fetch and to each upload.
    std::function<void(const httplib::Request&, httplib::Response&)> answer;
    Scheme scheme = Scheme::Http;
    bool refused = false;
  };
  const std::vector<Fault> faults = {
      {"500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; }},
      {"429",
       [](const httplib::Request&, httplib::Response& res) {
         res.status = 429;
         res.set_header("Retry-After", "30");
       }},
      // A collector's 2xx takes the batch whatever its body.
      {"a garbage body",
       [&](const httplib::Request& req, httplib::Response& res) {
         if (req.method == "POST") collector.Take(req);
         res.set_content("\x01{{ garbage", "application/json");
       }},
      {"a 1 MiB body",
       [&](const httplib::Request& req, httplib::Response& res) {
         if (req.method == "POST") collector.Take(req);
         res.set_content(std::string(1 << 20, '{'), "application/json");
       }},
      {"no answer",
       [&](const httplib::Request&, httplib::Response& res) {
         std::unique_lock lock(mutex);
         cv.wait(lock, [&] { return release; });
         res.status = 503;
       }},
      {"a refused connection", nullptr, Scheme::Http, true},
      {"an untrusted certificate",
       [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); },
       Scheme::HttpsSelfSigned},
  };
  test::TempDir dir;
  int n = 0;
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    {
      std::lock_guard lock(mutex);
      release = false;
    }
    collector.events.clear();
    const std::string user = "fault" + std::to_string(n++);
    std::unique_ptr<LoopbackServer> server;
    std::string base = LoopbackServer::RefusedUrl();
    if (!f.refused) {
      server = std::make_unique<LoopbackServer>(f.answer, f.scheme);
      base = server->Url("/");
    }
    const std::string config = R"({"remote_config": {"url": ")" + base + R"(rc.json", "timeout_seconds": 0.5},)" +
                               R"("analytics": {"url": ")" + base + R"(collect", "timeout_seconds": 0.5}})";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunSimWith(dir, config, user, "--autoplay --levels 2"), 0) << Slurp(dir.File(user + ".err"));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Lines(Slurp(dir.File(user + ".report"))), 2);
    const std::string trace = Slurp(dir.File(user + ".trace"));
    EXPECT_NE(trace.find("\"msg\":\"Fetch encountered an error.\""), std::string::npos);
    EXPECT_EQ(trace.find("\"type\":\"remote_config\""), std::string::npos);
    // Each fetch or upload costs the game at most its half-second timeout.
    EXPECT_LT(seconds, 30) << "a run of two levels took " << seconds << " s";
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
    if (server) server->Stop();

    LoopbackServer working([&](const httplib::Request& req, httplib::Response& res) {
      if (req.method == "POST") collector.Take(req);
      res.set_content("{}", "application/json");
    });
    const std::string next = R"({"analytics": {"url": ")" + working.Url("/collect") + R"(", "timeout_seconds": 1}})";
    // Uploads hold no frame, so a short run may end with batches still out: the next launch
    // sends them (and an event sent twice is one to a collector that dedupes).
    std::set<std::pair<std::string, int>> logged;
    for (int launch = 0; launch < 20; ++launch) {
      ASSERT_EQ(RunSimWith(dir, next, user, "--frames 3000"), 0) << Slurp(dir.File(user + ".err"));
      logged = Logged(dir.File(user));
      std::lock_guard lock(collector.mutex);
      if (collector.events == logged) break;
    }
    EXPECT_GE(logged.size(), 3u);
    // The server's threads end before the collector is read: a handler may still be at work on
    // a request whose sender has gone.
    working.Stop();
    std::lock_guard lock(collector.mutex);
    EXPECT_EQ(collector.events, logged);
  }
}

}  // namespace
}  // namespace sky

// A first launch of the shipped game, booted as the command line boots it, with its analytics
// collector and remote configuration on real loopback servers: nothing leaves the device until
// the player accepts on the consent screen, and afterwards everything logged arrives once.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/analytics/AnalyticsSdk.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace sky {
namespace {

using test::LoopbackServer;

/// Every request a server got, whole enough to look for identifiers in.
struct Recorder {
  struct Seen {
    std::string method, target, headers, body;
  };
  void Take(const httplib::Request& req) {
    Seen s{req.method, req.target, "", req.body};
    for (const auto& [name, value] : req.headers) s.headers += name + ": " + value + "\n";
    std::lock_guard lock(mutex);
    seen.push_back(std::move(s));
  }
  std::vector<Seen> All() {
    std::lock_guard lock(mutex);
    return seen;
  }
  /// The events of every POSTed batch, as (log, seq).
  std::multiset<std::pair<std::string, int>> Events() {
    std::multiset<std::pair<std::string, int>> out;
    for (const Seen& s : All()) {
      const nlohmann::json batch = nlohmann::json::parse(s.body, nullptr, false);
      if (s.method == "POST" && batch.is_array())
        for (const auto& e : batch) out.insert({e.value("event", ""), e.value("seq", 0)});
    }
    return out;
  }
  std::mutex mutex;
  std::vector<Seen> seen;
};

// What the event logs of a user dir hold, keyed as the collector's batches carry them.
std::multiset<std::pair<std::string, int>> Logged(const std::string& userDir) {
  std::multiset<std::pair<std::string, int>> out;
  for (const char* file : {"progression.jsonl", "events.jsonl", "attribution.jsonl"}) {
    std::ifstream in(userDir + "/analytics/" + file);
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json e = nlohmann::json::parse(line);
      out.insert({e.value("event", ""), e.value("seq", 0)});
    }
  }
  return out;
}

std::string InstallationId(const std::string& userDir) {
  std::ifstream in(userDir + "/analytics/installation-id");
  std::string id;
  in >> id;
  return id;
}

TEST(ConsentFirst, NothingLeavesTheDeviceBeforeAcceptAndEveryLoggedEventArrivesOnceAfter) {
  test::TempDir dir;
  Recorder collector, remote;
  LoopbackServer collectorServer([&](const httplib::Request& req, httplib::Response& res) {
    collector.Take(req);
    res.set_content("{}", "application/json");
  });
  LoopbackServer remoteServer([&](const httplib::Request& req, httplib::Response& res) {
    remote.Take(req);
    res.set_content(R"({"InterstitalSpan": 40})", "application/json");
  });
  const std::string config = dir.File("deploy.json");
  std::ofstream(config) << R"({"analytics": {"url": ")" << collectorServer.Url("/collect")
                        << R"(", "timeout_seconds": 1, "retry_initial_seconds": 0.1},
                              "remote_config": {"url": ")"
                        << remoteServer.Url("/rc.json") << R"(", "timeout_seconds": 1}})";
  const std::string user = dir.File("user");

  Engine engine;
  ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = user, .configFile = config}));
  ASSERT_TRUE(engine.scene.LoadNow("LoadingScene"));
  // 15 s of game time on a first launch: the loading screen, then the consent screen left up.
  // Game events logged meanwhile are kept for later.
  for (int frame = 0; frame < 15 * 60; ++frame) {
    if (frame == 400) engine.Get<EventAnalytics>().LogEvent("while_asked", "frame", frame);
    engine.Frame(1 / 60.f);
  }
  ASSERT_NE(engine.scene.Find("Consent"), nullptr);
  ASSERT_TRUE(engine.scene.Find("Consent")->ActiveSelf()) << "still asking";
  EXPECT_FALSE(engine.Get<Consent>().Given());
  EXPECT_TRUE(collector.All().empty()) << "a request reached the collector before consent";
  AdNetwork& ads = engine.Get<AdNetwork>();
  EXPECT_FALSE(ads.IsInitialized());
  EXPECT_TRUE(ads.WaitingForConsent());
  EXPECT_EQ(engine.scene.Find("AdNetwork"), nullptr) << "no banner, no ad overlay";
  for (const auto& unit : ads.Units()) EXPECT_EQ(unit.state, AdUnitState::NotLoaded) << unit.id;
  std::ifstream attribution(user + "/analytics/attribution.jsonl");
  EXPECT_FALSE(attribution.good() && attribution.peek() != EOF) << "attribution connected before consent";
  // The configuration is fetched, and carries nothing that tells this installation apart.
  const std::string id = InstallationId(user);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(remote.All().size(), 1u);
  for (const auto& s : remote.All()) {
    EXPECT_EQ(s.method, "GET");
    EXPECT_EQ(s.target, "/rc.json");
    EXPECT_EQ((s.headers + s.body).find(id), std::string::npos) << s.headers;
    EXPECT_EQ(s.headers.find("Cookie"), std::string::npos) << s.headers;
  }
  ASSERT_FALSE(Logged(user).empty());

  engine.input.clicks.push_back("Consent/Window/OKButton");
  engine.Frame(1 / 60.f);
  EXPECT_TRUE(engine.Get<Consent>().Given());
  // What was logged before, the launch's attribution connect and what follows all arrive.
  engine.Get<EventAnalytics>().LogEvent("after_accept");
  for (int frame = 0; frame < 600 && collector.Events() != Logged(user); ++frame) engine.Frame(1 / 60.f);
  engine.RunFrames(60);
  const auto logged = Logged(user);
  EXPECT_EQ(collector.Events(), logged) << "each logged event once";
  EXPECT_EQ(logged.count({"while_asked", 1}), 1u);
  EXPECT_EQ(logged.count({"connect", 1}), 1u);
  EXPECT_EQ(logged.count({"after_accept", 2}), 1u);
  EXPECT_TRUE(ads.IsInitialized());
}

// A returning player who accepted before: everything starts at once, as it always did.
TEST(ConsentFirst, AReturningPlayerWhoAcceptedStartsEverythingAtOnce) {
  test::TempDir dir;
  const std::string user = dir.File("user");
  for (int launch = 0; launch < 2; ++launch) {
    Engine engine;
    engine.trace.Capture();
    ASSERT_TRUE(BootEngine(engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = user}));
    ASSERT_TRUE(engine.scene.LoadNow("LoadingScene"));
    engine.RunFrames(5 * 60);
    if (launch == 0) {
      EXPECT_FALSE(engine.Get<AdNetwork>().IsInitialized());
      engine.input.clicks.push_back("Consent/Window/OKButton");
      engine.RunFrames(60);
      EXPECT_TRUE(engine.Get<AdNetwork>().IsInitialized());
      continue;
    }
    EXPECT_TRUE(engine.Get<Consent>().Given());
    EXPECT_FALSE(engine.scene.Find("Consent")->ActiveSelf());
    EXPECT_TRUE(engine.Get<AdNetwork>().IsInitialized());
    // The attribution connect of this launch came with the loading scene's first frame.
    const auto connects = engine.trace.RecordsOfType("analytics");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].Str("call"), "connect");
  }
}

}  // namespace
}  // namespace sky

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/analytics/AnalyticsSdk.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace sky {
namespace {

using nlohmann::json;
using test::LoopbackServer;

// Keeps every event of every POST it is sent, duplicates included.
struct Collector {
  std::mutex mutex;
  std::vector<json> events;
  int posts = 0;
  void Take(const httplib::Request& req, httplib::Response& res) {
    const json batch = json::parse(req.body, nullptr, false);
    if (!batch.is_array() || req.get_header_value("Content-Type") != "application/json") {
      res.status = 400;
      return;
    }
    std::lock_guard lock(mutex);
    ++posts;
    for (const auto& e : batch) events.push_back(e);
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

AnalyticsUploadSettings Settings(const std::string& url) {
  AnalyticsUploadSettings s;
  s.url = url;
  s.batchSize = 3;
  s.retryInitialSeconds = 0.05;
  s.retryMaxSeconds = 0.2;
  s.timeoutSeconds = 1;
  return s;
}

// Frames until the collector holds `n` events (bounded, so a fault fails rather than hangs).
bool RunUntil(Engine& engine, Collector& c, std::size_t n) {
  for (int frame = 0; frame < 1200 && c.Count() < n; ++frame) engine.Frame(1.0f / 60);
  return c.Count() == n;
}

TEST(AnalyticsUpload, EveryEventArrivesOnceAcrossAnOutageAndARestart) {
  test::TempDir dir;
  Collector collector;
  auto take = [&](const httplib::Request& req, httplib::Response& res) { collector.Take(req, res); };
  auto server = std::make_unique<LoopbackServer>(take);
  const int port = server->Port();
  const std::string url = server->Url("/collect?token=abcdef");
  {
    Engine engine;
    engine.userDir = dir.Path();
    engine.Get<Consent>().Give();
    auto& events = engine.Get<EventAnalytics>();
    events.SetUpload(Settings(url));
    for (int i = 0; i < 5; ++i) events.LogEvent("level_end", "level", i);
    ASSERT_TRUE(RunUntil(engine, collector, 5));
    EXPECT_EQ(collector.posts, 2);  // batches of at most 3

    // The collector goes away: events wait in the log, the uploader backs off and retries.
    server->Stop();
    for (int i = 5; i < 9; ++i) events.LogEvent("inst_shown", "count", i);
    engine.RunFrames(120);
    EXPECT_GT(events.Uploader()->Failures(), 1);
    EXPECT_EQ(collector.Count(), 5u);

    server = std::make_unique<LoopbackServer>(take, port);
    ASSERT_TRUE(server->Listening());
    ASSERT_TRUE(RunUntil(engine, collector, 9));

    // Sent just before the process ends: delivered by the next launch.
    events.LogEvent("rwd_shown", "count", 1);
    events.LogEvent("rwd_shown_1");
  }
  EXPECT_EQ(collector.Count(), 9u);
  {
    Engine engine;
    engine.userDir = dir.Path();
    engine.Get<Consent>().Give();
    auto& events = engine.Get<EventAnalytics>();
    events.SetUpload(Settings(url));
    ASSERT_TRUE(RunUntil(engine, collector, 11));
    engine.RunFrames(60);
  }
  ASSERT_EQ(collector.Count(), 11u);
  for (std::size_t i = 0; i < collector.events.size(); ++i) {
    EXPECT_EQ(collector.events[i]["seq"], static_cast<int>(i) + 1);
    EXPECT_EQ(collector.events[i]["id"], collector.events[0]["id"]);
  }
  EXPECT_EQ(collector.events.back()["event"], "rwd_shown_1");
}

// Each way a collector can fail, then the collector working again. Through the fault the frames go
// on and none waits longer than one upload may take; afterwards every event has arrived once.
TEST(AnalyticsUpload, EveryEventSurvivesEachFaultOfTheCollector) {
  using Scheme = LoopbackServer::Scheme;
  struct Fault {
    const char* name;
    // The answer while the fault lasts.
    std::function<void(Collector&, const httplib::Request&, httplib::Response&)> answer;
    Scheme scheme = Scheme::Http;
    // The collector took the batch: a 2xx status, whatever the body says.
    bool acknowledges = false;
    // Nothing listens until the fault ends.
    bool refused = false;
    // A line the uploader logs while the fault lasts.
    const char* logged = "analytics: upload to ";
  };
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  const std::vector<Fault> faults = {
      {"500", [](Collector&, const httplib::Request&, httplib::Response& res) { res.status = 500; }},
      {"429 with Retry-After",
       [](Collector&, const httplib::Request&, httplib::Response& res) {
         res.status = 429;
         res.set_header("Retry-After", "1");
       },
       Scheme::Http, false, false, "failed (the collector answered 429); retrying in 1.0 s"},
      {"a garbage body",
       [](Collector& c, const httplib::Request& req, httplib::Response& res) {
         c.Take(req, res);
         res.set_content("\x01<html>{{{ not an answer", "text/html");
       },
       Scheme::Http, true, false, ""},
      {"a body over 64 KiB",
       [](Collector& c, const httplib::Request& req, httplib::Response& res) {
         c.Take(req, res);
         res.set_content(std::string(1 << 20, 'x'), "text/plain");
       },
       Scheme::Http, true, false, ""},
      {"no answer",
       [&](Collector&, const httplib::Request&, httplib::Response& res) {
         std::unique_lock lock(mutex);
         cv.wait(lock, [&] { return release; });
         res.status = 503;
       },
       Scheme::Http, false, false, "failed (Timeout was reached)"},
      {"a refused connection", nullptr, Scheme::Http, false, true},
      {"an untrusted certificate",
       [](Collector& c, const httplib::Request& req, httplib::Response& res) { c.Take(req, res); }, Scheme::HttpsSelfSigned,
       false, false, "certificate"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    {
      std::lock_guard lock(mutex);
      release = false;
    }
    test::TempDir dir;
    Collector collector;
    std::atomic<bool> broken{true};
    auto serve = [&](const httplib::Request& req, httplib::Response& res) {
      if (broken) return f.answer(collector, req, res);
      collector.Take(req, res);
    };
    std::unique_ptr<LoopbackServer> server;
    std::string url = LoopbackServer::RefusedUrl() + "collect?token=abcdef";
    if (!f.refused) {
      server = std::make_unique<LoopbackServer>(serve, f.scheme);
      url = server->Url("/collect?token=abcdef");
    }
    LogCapture logs;
    Engine engine;
    engine.userDir = dir.Path();
    engine.Get<Consent>().Give();
    auto& events = engine.Get<EventAnalytics>();
    AnalyticsUploadSettings settings = Settings(url);
    settings.timeoutSeconds = 0.5;
    settings.retryMaxSeconds = 2;
    events.SetUpload(settings);
    for (int i = 0; i < 5; ++i) events.LogEvent("level_end", "level", i);

    // One upload may take its timeout and the call's second of grace; no frame waits longer.
    const auto longestWait = std::chrono::milliseconds(1500 + 500);
    std::chrono::steady_clock::duration longest{};
    for (int frame = 0; frame < 150; ++frame) {
      const auto start = std::chrono::steady_clock::now();
      engine.Frame(1.0f / 60);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      if (frame == 60) events.LogEvent("inst_shown", "count", frame);
    }
    EXPECT_LT(longest, longestWait);
    EXPECT_EQ(engine.time.FrameCount(), 150);
    if (f.acknowledges) {
      EXPECT_EQ(collector.Count(), 6u);
      EXPECT_EQ(events.Uploader()->Failures(), 0);
    } else {
      EXPECT_EQ(collector.Count(), 0u);
      EXPECT_GE(events.Uploader()->Failures(), 1);
    }
    // One warning per failure; on a loaded machine a slow handshake may time out instead, so the
    // fault's own reason is asked of one of them.
    const int failures = f.acknowledges ? 0 : events.Uploader()->Failures();
    EXPECT_EQ(logs.Count(LogLevel::Warning, "analytics: upload to "), failures);
    if (failures > 0) {
      EXPECT_GE(logs.Count(LogLevel::Warning, f.logged), 1);
    }
    // The collector's token stays out of the log.
    for (const auto& line : logs.Lines()) EXPECT_EQ(line.message.find("abcdef"), std::string::npos) << line.message;

    // The collector works again (a certificate no one trusts never does: the deployment names
    // another collector).
    broken = false;
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
    if (f.refused) {
      server = std::make_unique<LoopbackServer>(serve, std::stoi(url.substr(url.rfind(':') + 1)));
      ASSERT_TRUE(server->Listening());
    }
    std::unique_ptr<LoopbackServer> trusted;
    if (f.scheme == Scheme::HttpsSelfSigned) {
      trusted = std::make_unique<LoopbackServer>(serve);
      settings.url = trusted->Url("/collect?token=abcdef");
      events.SetUpload(settings);
    }
    events.LogEvent("rwd_shown", "count", 1);
    ASSERT_TRUE(RunUntil(engine, collector, 7));
    engine.RunFrames(120);
    ASSERT_EQ(collector.Count(), 7u);
    for (std::size_t i = 0; i < collector.events.size(); ++i) EXPECT_EQ(collector.events[i]["seq"], static_cast<int>(i) + 1);
    EXPECT_EQ(collector.events.back()["event"], "rwd_shown");
  }
}

TEST(AnalyticsUpload, TheRetryDelayDoublesUpToItsCapWithJitter) {
  AnalyticsUploadSettings s;
  s.retryInitialSeconds = 1;
  s.retryMaxSeconds = 10;
  std::mt19937 rng(7);
  const double bases[] = {1, 2, 4, 8, 10, 10, 10};
  for (int failures = 1; failures <= 7; ++failures) {
    const double base = bases[failures - 1];
    for (int draw = 0; draw < 20; ++draw) {
      const double d = AnalyticsUploader::BackoffSeconds(s, failures, rng);
      EXPECT_GE(d, base / 2) << failures;
      EXPECT_LE(d, base) << failures;
    }
  }
  EXPECT_LE(AnalyticsUploader::BackoffSeconds(s, 1000, rng), 10);
}

TEST(AnalyticsUpload, WithoutACollectorEventsAreOnlyKept) {
  test::TempDir dir;
  Engine engine;
  engine.userDir = dir.Path();
  auto& progression = engine.Get<ProgressionAnalytics>();
  EXPECT_EQ(progression.Uploader(), nullptr);
  progression.NewProgressionEvent(ProgressionStatus::Complete, "Level_001", "Level_Progress");
  engine.RunFrames(10);
  EXPECT_EQ(engine.calls.Pending(), 0u);
  EXPECT_EQ(progression.EventLog().NextSeq(), 2);
}

}  // namespace
}  // namespace sky

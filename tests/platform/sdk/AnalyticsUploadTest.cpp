#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"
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

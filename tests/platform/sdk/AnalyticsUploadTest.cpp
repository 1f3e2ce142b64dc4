#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/analytics/AnalyticsSdk.h"
#include "platform/sdk/attribution/AttributionSdk.h"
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

// Uploads never hold a frame, so the frames are paced to give the network time: a frame every
// millisecond for `seconds` of wall time, or until `done`.
void RunFor(Engine& engine, double seconds, const std::function<bool()>& done = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && !(done && done())) {
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Frames until the collector holds `n` events (bounded, so a fault fails rather than hangs).
bool RunUntil(Engine& engine, Collector& c, std::size_t n) {
  RunFor(engine, 20, [&] { return c.Count() >= n; });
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
    RunFor(engine, 20, [&] { return events.Uploader()->Failures() > 1; });
    EXPECT_GT(events.Uploader()->Failures(), 1);
    EXPECT_EQ(collector.Count(), 5u);

    server = std::make_unique<LoopbackServer>(take, port);
    ASSERT_TRUE(server->Listening());
    ASSERT_TRUE(RunUntil(engine, collector, 9));

    // Sent just before the process ends: delivered by the next launch. An upload under way when
    // it ends may have reached the collector without its acknowledgement: then it comes again,
    // and a collector that dedupes (by id, stream and seq) keeps it once.
    events.LogEvent("rwd_shown", "count", 1);
    events.LogEvent("rwd_shown_1");
  }
  EXPECT_GE(collector.Count(), 9u);
  const auto unique = [&] {
    std::lock_guard lock(collector.mutex);
    std::map<std::int64_t, json> bySeq;
    for (const json& e : collector.events) bySeq[e["seq"].get<std::int64_t>()] = e;
    return bySeq;
  };
  {
    Engine engine;
    engine.userDir = dir.Path();
    engine.Get<Consent>().Give();
    auto& events = engine.Get<EventAnalytics>();
    events.SetUpload(Settings(url));
    RunFor(engine, 20, [&] { return unique().size() >= 11; });
    RunFor(engine, 0.2);
  }
  const auto events = unique();
  ASSERT_EQ(events.size(), 11u);
  EXPECT_LE(collector.Count(), 13u) << "only a batch under way at the end may come twice";
  std::int64_t seq = 0;
  for (const auto& [n, e] : events) {
    EXPECT_EQ(n, ++seq);
    EXPECT_EQ(e["id"], collector.events[0]["id"]);
  }
  EXPECT_EQ(events.rbegin()->second["event"], "rwd_shown_1");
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
       [](Collector& c, const httplib::Request& req, httplib::Response& res) { c.Take(req, res); },
       Scheme::HttpsSelfSigned, false, false, "certificate"},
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

    // The frames go on through the fault: an upload, however long, holds none of them. Paced
    // until the first outcome is in (an upload takes its timeout and a second of grace at most).
    const auto seen = [&] { return f.acknowledges ? collector.Count() >= 5 : events.Uploader()->Failures() >= 1; };
    RunFor(engine, 20, seen);
    events.LogEvent("inst_shown", "count", 60);
    RunFor(engine, 20, [&] { return !f.acknowledges || collector.Count() >= 6; });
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
    RunFor(engine, 0.2);
    ASSERT_EQ(collector.Count(), 7u);
    for (std::size_t i = 0; i < collector.events.size(); ++i)
      EXPECT_EQ(collector.events[i]["seq"], static_cast<int>(i) + 1);
    EXPECT_EQ(collector.events.back()["event"], "rwd_shown");
  }
}

// A collector that takes the connection and never answers: the frames go on at once, in sim as in
// play, since the answer only moves bookkeeping. The upload waits on its worker meanwhile.
TEST(AnalyticsUpload, NoFrameWaitsForACollectorThatNeverAnswers) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  LoopbackServer silent([&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return release; });
    res.status = 503;
  });
  {
    test::TempDir dir;
    Engine engine;
    ASSERT_EQ(engine.calls.Mode(), CallMode::Sim);
    engine.userDir = dir.Path();
    engine.Get<Consent>().Give();
    auto& events = engine.Get<EventAnalytics>();
    AnalyticsUploadSettings settings = Settings(silent.Url("/collect"));
    settings.timeoutSeconds = 30;
    events.SetUpload(settings);
    events.LogEvent("level_end", "level", 1);
    engine.RunFrames(600);
    EXPECT_EQ(engine.time.FrameCount(), 600);
    EXPECT_EQ(events.Uploader()->Failures(), 0) << "a frame waited for the upload until it timed out";
    EXPECT_EQ(engine.calls.Pending(), 1u) << "the upload is still out";
  }  // the engine's end stops the upload's worker
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
}

// The three logs of one installation go to one collector, each numbering its own events: keyed
// by installation id, stream and sequence number, as the README tells collectors to, every
// event is kept, and an event sent twice (a batch whose acknowledgement was lost) once.
TEST(AnalyticsUpload, ACollectorThatDeduplicatesByIdStreamAndSeqKeepsEveryEvent) {
  test::TempDir dir;
  std::mutex mutex;
  std::set<std::tuple<std::string, std::string, std::int64_t>> kept;
  int received = 0;
  bool lostFirstAck = false;
  LoopbackServer server([&](const httplib::Request& req, httplib::Response& res) {
    const json batch = json::parse(req.body, nullptr, false);
    std::lock_guard lock(mutex);
    for (const json& e : batch) {
      ++received;
      kept.insert({e.value("id", ""), e.value("stream", ""), e.value("seq", std::int64_t{0})});
    }
    // The first batch is taken but its answer lost: it comes again.
    res.status = std::exchange(lostFirstAck, true) ? 200 : 500;
  });
  Engine engine;
  engine.userDir = dir.Path();
  engine.Get<Consent>().Give();
  auto& events = engine.Get<EventAnalytics>();
  auto& progression = engine.Get<ProgressionAnalytics>();
  auto& attribution = engine.Get<AttributionSdk>();
  for (AnalyticsSdk* sdk : std::initializer_list<AnalyticsSdk*>{&events, &progression, &attribution})
    sdk->SetUpload(Settings(server.Url("/collect")));
  for (int i = 0; i < 4; ++i) events.LogEvent("level_end", "level", i);
  for (int i = 0; i < 3; ++i)
    progression.NewProgressionEvent(ProgressionStatus::Complete, "Level_001", "Level_Progress");
  AttributionInstance* install = attribution.GetInstance(std::string(32, 'K'));
  ASSERT_NE(install, nullptr);
  install->Connect();
  install->Connect();
  const std::size_t sent = 4 + 3 + 2;
  RunFor(engine, 20, [&] {
    std::lock_guard lock(mutex);
    return received > static_cast<int>(sent) && kept.size() >= sent;
  });
  std::lock_guard lock(mutex);
  EXPECT_GT(received, static_cast<int>(sent)) << "the batch whose answer was lost came again";
  EXPECT_EQ(kept.size(), sent);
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

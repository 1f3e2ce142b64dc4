/*
 * Runs the config store inside a headless engine and checks which values end up live, stored and
 * logged for good, odd and failed answers. A launch is built on a temporary user dir with the
 * client aimed at a local server, a file or an address that refuses connections, and running
 * frames carries it through load, fetch and apply. Two launches on one dir stand for a restart,
 * where the second sees just what the first left on disk. Handlers that hold a request wait on a
 * flag, which has to be set before their server can finish.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/sdk/remoteconfig/RemoteConfigClient.h"
#include "services/RemoteConfigDataStore.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace sky {
namespace {

using test::LoopbackServer;
using List = std::vector<std::int32_t>;

// The built-in stage list, 1 to 42 in order, which the store shows when it has neither a kept nor
// a fetched one.
List Defaults() {
  List l;
  for (int i = 1; i <= 42; ++i) l.push_back(i);
  return l;
}

// One launch of the game on a user dir: the store in its scene, the client pointed at `url`.
struct Launch {
  // The user dir and the client's address are set before the store component is created, so the
  // store never runs against another dir or URL. `timeout` is in seconds.
  Launch(const std::string& userDir, const std::string& url, double timeout = 2) {
    engine.userDir = userDir;
    engine.trace.Capture();
    engine.Get<RemoteConfigClient>().Configure({url, timeout});
    store = &engine.scene.CreateNode("RemoteConfigDataStore").AddComponent<RemoteConfigDataStore>();
  }
  // Enough frames for the check, the fetch, the activation and the OnFetched dispatch.
  void RunLaunch() { engine.RunFrames(60); }
  // The fallback text tells a key that was never written apart from one written with some value.
  std::string Stored() { return engine.Get<PrefsService>().Store().GetString("StageIdList", "<absent>"); }
  // Frame of the first log line containing `text`, or -1.
  std::int64_t FrameOf(const std::string& text) const {
    for (const TraceRecord& r : engine.trace.RecordsOfType("log"))
      if (r.Str("msg").find(text) != std::string::npos) return r.frame;
    // No frame has this number, so a check that the result is above 0 also fails when the line was
    // never logged.
    return -1;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& l : logs.Lines()) out.push_back(l.message);
    return out;
  }
  // Declared before `engine`, so it is built first and destroyed last and can catch what the
  // engine logs while starting and stopping.
  LogCapture logs;
  Engine engine;
  RemoteConfigDataStore* store = nullptr;
};

// The list is a parameter because it alone can outlive a failed fetch: a list kept by an earlier
// launch is loaded again, while the other four values go back to the built-in ones. It also
// requires that no fetch was applied, so it does not fit a launch whose fetch succeeded.
void ExpectDefaults(const RemoteConfigDataStore& s, const List& list) {
  EXPECT_EQ(s.StageIdList.Value, list);
  EXPECT_EQ(s.InterstitalSpan.Value, 30);
  EXPECT_EQ(s.SensitiveType.Value, 0);
  EXPECT_TRUE(s.RoomIntercept.Value);
  EXPECT_EQ(s.RoomInterceptTiming.Value, 2);
  EXPECT_FALSE(s.IsAlreadyFetched());
}

TEST(RemoteConfigDataStore, ASuccessfulFetchAppliesTheValuesAndKeepsTheListForTheNextLaunch) {
  test::TempDir dir;
  LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
    // 2^32 + 1 and 2^32 + 45: only the low 32 bits count.
    res.set_content(R"({"StageIdList":"3, 1;2","InterstitalSpan":4294967341,"SensitiveType":4294967297,)"
                    R"("RoomIntercept":false,"RoomInterceptTiming":-1})",
                    "application/json");
  });
  {
    Launch launch(dir.Path(), server.Url("/config.json"));
    std::int64_t raisedAt = -1;
    launch.store->OnFetched.push_back([&] { raisedAt = launch.engine.time.FrameCount(); });
    launch.RunLaunch();
    RemoteConfigDataStore& s = *launch.store;
    // The order of the text is kept, not sorted, and both separators work: "3, 1;2" gives 3, 1, 2.
    // It is stored again in one form, "3,1,2".
    EXPECT_EQ(s.StageIdList.Value, (List{3, 1, 2}));
    EXPECT_EQ(s.InterstitalSpan.Value, 45);
    EXPECT_EQ(s.SensitiveType.Value, 1);
    EXPECT_FALSE(s.RoomIntercept.Value);
    EXPECT_EQ(s.RoomInterceptTiming.Value, -1);
    EXPECT_TRUE(s.IsAlreadyFetched());
    EXPECT_EQ(launch.Stored(), "3,1,2");
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_TRUE(launch.store->GetNode().Persistent());

    const auto lines = launch.Messages();
    const std::vector<std::string> expected = {"Remote config dependencies: Available", "Fetch completed successfully!",
                                               "Remote data loaded and ready (last fetch time ",
                                               "----RC ApplyValue-----"};
    // Matches the expected lines as prefixes, in order, with other lines allowed between. `at`
    // moves on only when the line it waits for turns up, so it reaches 4 only if all four came in
    // this sequence.
    std::size_t at = 0;
    for (const auto& line : lines)
      if (at < expected.size() && line.rfind(expected[at], 0) == 0) ++at;
    EXPECT_EQ(at, expected.size()) << ::testing::PrintToString(lines);
    // The handlers run at a later dispatch than the one that applied the values.
    const std::int64_t appliedAt = launch.FrameOf("----RC ApplyValue-----");
    EXPECT_GT(appliedAt, 0);
    EXPECT_GT(raisedAt, appliedAt);
  }
  server.Stop();

  // No network: the list comes from the store as soon as the first loader has run.
  Launch next(dir.Path(), LoopbackServer::RefusedUrl());
  // Two frames suffice for the kept list; the same list is checked again after the failed fetch,
  // which must not replace it.
  next.engine.RunFrames(2);
  EXPECT_EQ(next.store->StageIdList.Value, (List{3, 1, 2}));
  next.RunLaunch();
  ExpectDefaults(*next.store, List{3, 1, 2});
  EXPECT_TRUE(next.logs.Contains("Fetch failed for unknown reason"));
  // The client serves what it fetched last time as its activated values.
  const ConfigValue cached = next.engine.Get<RemoteConfigClient>().GetValue("InterstitalSpan");
  // The client keeps the full 64-bit number. The cut to 45 seen in the first launch is made by the
  // store, and the cached value is not applied here, since this launch's span stays 30.
  EXPECT_EQ(cached.LongValue, 4294967341LL);
  EXPECT_EQ(cached.Source, ValueSource::Remote);
}

TEST(RemoteConfigDataStore, AFetchWithoutAListTextLeavesTheListAndStillStoresIt) {
  test::TempDir dir;
  LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
    // No piece of this text is a number, so the list stays as it was, yet the fetch counts as
    // good: the span becomes 12 and the unchanged list is written out.
    res.set_content(R"({"StageIdList":"none; at all","InterstitalSpan":12})", "application/json");
  });
  Launch launch(dir.Path(), server.Url());
  launch.RunLaunch();
  EXPECT_EQ(launch.store->StageIdList.Value, Defaults());
  EXPECT_EQ(launch.store->InterstitalSpan.Value, 12);
  EXPECT_EQ(launch.Stored(), RemoteConfigDataStore::JoinStageIdList(Defaults()));
}

TEST(RemoteConfigDataStore, ValuesThatDoNotParseKeepTheLastGoodOnesWithAWarning) {
  struct Case {
    const char* body;
    int span;
    bool intercept;
    List list;
    // Matched as part of a message, so a case may give just its beginning.
    const char* warned;  // "" for none
  };
  const Case cases[] = {
      {R"({"InterstitalSpan":"30s"})", 30, true, Defaults(), "InterstitalSpan is \"30s\", not a whole number; kept 30"},
      {R"({"InterstitalSpan":[1,2]})", 30, true, Defaults(), "InterstitalSpan is \"1,2\""},
      {R"({"InterstitalSpan":" 12 ","RoomIntercept":"maybe"})", 12, true, Defaults(),
       "RoomIntercept is \"maybe\", not true or false; kept true"},
      {R"({"InterstitalSpan":"9\u0000"})", 30, true, Defaults(), "InterstitalSpan is \"9\\x00\""},
      {R"({"StageIdList":"3,\t4;\n5","RoomIntercept":"off"})", 30, false, List{3, 4, 5}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    test::TempDir dir;
    LoopbackServer server(
        [&](const httplib::Request&, httplib::Response& res) { res.set_content(c.body, "application/json"); });
    Launch launch(dir.Path(), server.Url());
    launch.RunLaunch();
    // One unreadable value does not fail the fetch: it keeps its previous value while the others
    // are applied, as in the third case, where the span becomes 12 and the intercept stays true.
    ASSERT_TRUE(launch.store->IsAlreadyFetched());
    EXPECT_EQ(launch.store->InterstitalSpan.Value, c.span);
    EXPECT_EQ(launch.store->RoomIntercept.Value, c.intercept);
    EXPECT_EQ(launch.store->StageIdList.Value, c.list);
    const int warnings = launch.logs.Count(LogLevel::Warning, "remote config: ");
    if (*c.warned)
      EXPECT_EQ(launch.logs.Count(LogLevel::Warning, c.warned), 1) << testing::PrintToString(launch.Messages());
    else
      EXPECT_EQ(warnings, 0) << testing::PrintToString(launch.Messages());
  }
}

TEST(RemoteConfigDataStore, AThrottledFetchIsNotRepeated) {
  test::TempDir dir;
  LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
    res.status = 429;
    res.set_header("Retry-After", "120");
  });
  Launch launch(dir.Path(), server.Url());
  launch.RunLaunch();
  // With the first 60 this makes 180 frames, room for a second request if the store were to retry.
  launch.engine.RunFrames(120);
  ExpectDefaults(*launch.store, Defaults());
  EXPECT_EQ(server.Requests(), 1);
  const auto lines = launch.Messages();
  const auto error = std::find(lines.begin(), lines.end(), "Fetch encountered an error.");
  ASSERT_NE(error, lines.end());
  ASSERT_NE(error + 1, lines.end());
  // The client's own line on the failure may come between.
  const auto throttled =
      std::find_if(error, lines.end(), [](const std::string& l) { return l.starts_with("Fetch throttled until "); });
  EXPECT_NE(throttled, lines.end()) << ::testing::PrintToString(lines);
  const auto& client = launch.engine.Get<RemoteConfigClient>();
  // The server asked for 120 seconds; the 20 seconds of slack cover the time the test itself
  // takes.
  EXPECT_GT(client.Info().ThrottledEndTime, client.Now() + std::chrono::seconds(100));
}

// Every failure leaves the built-in values, stores nothing, and the game runs on.
TEST(RemoteConfigDataStore, FailedFetchesLeaveTheDefaults) {
  std::mutex mutex;
  std::condition_variable cv;
  // Never set back to false, which works because a single case waits on it. A second waiting case
  // would be answered at once unless the flag were reset for it.
  bool release = false;
  struct Case {
    const char* name;
    std::function<void(const httplib::Request&, httplib::Response&)> handler;
    LoopbackServer::Scheme scheme = LoopbackServer::Scheme::Http;
    // Requests the handler sees: none when TLS verification stops the fetch first.
    int requests = 1;
  };
  const std::vector<Case> cases = {
      {"500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; }},
      {"garbage", [](const httplib::Request&, httplib::Response& res) { res.set_content("{not json", "text/plain"); }},
      {"an array",
       [](const httplib::Request&, httplib::Response& res) { res.set_content("[1,2,3]", "application/json"); }},
      {"1 MiB",
       [](const httplib::Request&, httplib::Response& res) {
         // Valid JSON with a usable span, but over 1,048,576 bytes long. If the size were
         // accepted, the span would read 5 and not 30.
         res.set_content("{\"InterstitalSpan\":5,\"pad\":\"" + std::string(1 << 20, 'x') + "\"}", "application/json");
       }},
      {"no answer",
       [&](const httplib::Request&, httplib::Response&) {
         std::unique_lock lock(mutex);
         cv.wait(lock, [&] { return release; });
       }},
      {"an untrusted certificate",
       [](const httplib::Request&, httplib::Response& res) {
         // A usable body here too, so a fetch that went on despite the certificate would show up
         // as a span of 5.
         res.set_content(R"({"InterstitalSpan":5})", "application/json");
       },
       LoopbackServer::Scheme::HttpsSelfSigned, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    LoopbackServer server(c.handler, c.scheme);
    {
      Launch launch(dir.Path(), server.Url(), 0.3);
      // The frame that delivers a fetch waits for it at most the fetch's timeout and the call's
      // second of grace.
      std::chrono::steady_clock::duration longest{};
      for (int frame = 0; frame < 60; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        launch.engine.Frame(1.0f / 60);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
      }
      // 300 ms of timeout plus 1000 ms of grace, with 500 ms on top for a slow machine.
      EXPECT_LT(longest, std::chrono::milliseconds(1300 + 500));
      ExpectDefaults(*launch.store, Defaults());
      EXPECT_EQ(launch.Stored(), "<absent>");
      EXPECT_EQ(launch.logs.Count(LogLevel::Info, "Fetch encountered an error."), 1);
      EXPECT_EQ(launch.logs.Count(LogLevel::Info, "Fetch failed for unknown reason"), 1);
      // Besides the expected count, this shows that a failed fetch is not tried again within the
      // 60 frames.
      EXPECT_EQ(server.Requests(), c.requests);
      EXPECT_EQ(launch.engine.time.FrameCount(), 60);
    }
    {
      // The waiting handler cannot return until the flag is set, so this comes before the server
      // is stopped. The flag changes under the mutex so that the wake-up cannot slip in between
      // the handler's test and its wait.
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
    server.Stop();
  }

  test::TempDir dir;
  Launch refused(dir.Path(), LoopbackServer::RefusedUrl());
  refused.RunLaunch();
  ExpectDefaults(*refused.store, Defaults());
  EXPECT_EQ(refused.logs.Count(LogLevel::Info, "Fetch failed for unknown reason"), 1);
}

// Played in real time, frames go on while the service does not answer; the failure lands later.
TEST(RemoteConfigDataStore, NoFrameWaitsForAServiceThatNeverAnswers) {
  // These three are declared before the server, so they are destroyed after it and outlive the
  // handler that uses them.
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  LoopbackServer server([&](const httplib::Request&, httplib::Response&) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return release; });
  });
  test::TempDir dir;
  {
    Launch launch(dir.Path(), server.Url(), 0.3);
    // The mode in which frames do not wait for pending calls; the tests above keep the engine's
    // initial mode, where the delivering frame may block.
    launch.engine.calls.SetMode(CallMode::Play);
    // Ends the loop if the failure is never logged, so the test fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::int64_t framesWhileWaiting = 0;
    while (!launch.logs.Contains("Fetch failed for unknown reason") && std::chrono::steady_clock::now() < deadline) {
      launch.engine.Frame(1.0f / 60);
      if (server.Requests() == 1) ++framesWhileWaiting;
      // The fetch times out in real time, so the loop has to let some pass.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(launch.logs.Contains("Fetch failed for unknown reason"));
    // The handler is still holding the request: every frame ran while it did.
    EXPECT_GT(framesWhileWaiting, 1);
    ExpectDefaults(*launch.store, Defaults());
  }
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
}

TEST(RemoteConfigDataStore, TheStoredListIsLoadedPieceByPiece) {
  struct Case {
    const char* text;
    List list;
  };
  // A piece counts only if it is a whole number that fits 32 bits. 2147483648 is one too large and
  // dropped, while -2147483648 is the lowest value and kept. "1.5" is dropped as a whole, not
  // split into 1 and 5, and a leading plus and empty pieces are accepted.
  const Case cases[] = {{"5 x 7", {5, 7}},
                        {"3, 1;2", {3, 1, 2}},
                        {"", {}},
                        {"a,b", {}},
                        {"2147483648,1,-2147483648", {1, -2147483648}},
                        {"+4,,-3 ", {4, -3}},
                        {"1.5,2", {2}}};
  for (const Case& c : cases) {
    test::TempDir dir;
    Launch launch(dir.Path(), "");
    // Written after the component was added but before the first frame, since the list is read
    // during the two frames that follow.
    launch.engine.Get<PrefsService>().Store().SetString("StageIdList", c.text);
    launch.engine.RunFrames(2);
    EXPECT_EQ(launch.store->StageIdList.Value, c.list) << '"' << c.text << '"';
  }
}

TEST(RemoteConfigDataStore, ASecondStoreRemovesItselfWithItsNode) {
  test::TempDir dir;
  Launch launch(dir.Path(), "");
  Node& extra = launch.engine.scene.CreateNode("Extra");
  extra.AddComponent<RemoteConfigDataStore>();
  // The node is gone as soon as the component is added, without a frame being run, so the
  // reference AddComponent returns is not kept. The first store stays the instance.
  EXPECT_FALSE(extra.IsAlive());
  EXPECT_EQ(RemoteConfigDataStore::Instance(), launch.store);
  EXPECT_TRUE(launch.logs.Contains("RemoteConfigDataStore は既に他のSceneNodeにアタッチされているため"));
}

TEST(RemoteConfigDataStore, AFileUrlServesTheConfiguration) {
  test::TempDir dir;
  { std::ofstream(dir.File("rc.json")) << R"({"InterstitalSpan": 7, "StageIdList": [4, 5]})"; }
  // The stream above was a temporary, so it is already closed and its text written when the client
  // reads the file.
  Launch launch(dir.Path(), "file://" + dir.File("rc.json"));
  launch.RunLaunch();
  EXPECT_TRUE(launch.store->IsAlreadyFetched());
  EXPECT_EQ(launch.store->InterstitalSpan.Value, 7);
  EXPECT_EQ(launch.store->StageIdList.Value, (List{4, 5}));
}

}  // namespace
}  // namespace sky

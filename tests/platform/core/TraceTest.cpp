/*
 * Checks that a trace event comes out both as a JSON line and as a record in memory, that record
 * fields compare by value, and that closing a trace reports lost writes. The log test goes through
 * an Engine, whose trace picks up Log messages; the other trace tests drive a Trace directly. A
 * last test covers how Time clamps and scales frames.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// The written line is escaped JSON; the captured record holds the same event, unescaped.
TEST(Trace, LogLinesReachTheTraceAsEscapedJson) {
  Engine engine;
  std::ostringstream written;
  // Both outputs are attached before the warning is logged, so one event can be compared in its
  // two forms.
  engine.trace.OpenStream(written);
  engine.trace.Capture();
  LogCapture capture;
  Log::Warning("quote \" and\nnewline");
  ASSERT_EQ(capture.Count(LogLevel::Warning, "quote"), 1);
  // In the raw string, \" and \n are two characters each, as JSON escapes them. The real newline
  // that ends the line is added by the second literal.
  EXPECT_EQ(written.str(), R"({"frame":0,"t":0,"type":"log","level":"warning","msg":"quote \" and\nnewline"})"
                           "\n");
  const auto records = engine.trace.RecordsOfType("log");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].frame, 0);
  EXPECT_TRUE(records[0].Has({{"level", "warning"}, {"msg", "quote \" and\nnewline"}})) << records[0];
  EXPECT_EQ(records[0].Json() + "\n", written.str());
}

// Fields match by kind and value; integers and numbers compare as numbers.
TEST(Trace, RecordsMatchFieldsByValue) {
  Trace trace;
  trace.Capture();
  // Without an engine the clock is set by hand; events emitted from here on are stamped with frame
  // 7 and time 0.5.
  trace.SetClock(7, 0.5);
  trace.Emit("probe", {{"n", 6}, {"x", 0.25f}, {"s", "6"}, {"b", false}});
  ASSERT_EQ(trace.Records().size(), 1u);
  const TraceRecord& r = trace.Records()[0];
  EXPECT_EQ(r.frame, 7);
  EXPECT_EQ(r.t, 0.5);
  struct Case {
    TraceField field;
    bool matches;
  };
  // The integer 6 matches 6.0 but not the text "6", and false does not match 0. A missing key
  // matches nothing, not even 0.
  for (const Case& c : {Case{{"n", 6}, true}, Case{{"n", 6.0}, true}, Case{{"n", 7}, false}, Case{{"n", "6"}, false},
                        Case{{"x", 0.25}, true}, Case{{"s", "6"}, true}, Case{{"s", 6}, false},
                        Case{{"b", false}, true}, Case{{"b", 0}, false}, Case{{"missing", 0}, false}})
    EXPECT_EQ(r.Has({c.field}), c.matches) << c.field.key;
  EXPECT_EQ(r.Int("n"), 6);
  EXPECT_EQ(r.Num("n"), 6.0);
  EXPECT_EQ(r.Str("n"), "") << "not text";
  EXPECT_EQ(trace.RecordsOfType("other").size(), 0u);
}

TEST(Trace, ClosingSaysWhetherEveryLineWasWritten) {
  test::TempDir dir;
  struct Case {
    std::string path;
    bool written;
  };
  // /dev/full takes the file open and refuses every write, as a full disk does.
  for (const Case& c : {Case{dir.File("trace.jsonl"), true}, Case{"/dev/full", false}}) {
    Trace trace;
    ASSERT_TRUE(trace.OpenFile(c.path)) << c.path;
    trace.Emit("probe", {{"n", 1}});
    // OpenFile succeeds for both paths, so the lost line is noticed through what Close returns.
    EXPECT_EQ(trace.Close(), c.written) << c.path;
  }
  EXPECT_TRUE(Trace().Close()) << "nothing attached, nothing lost";
}

TEST(Time, FrameTimeIsClampedAndScaled) {
  Time t;
  t.BeginFrame(2.0f);
  // A two-second hitch is cut to the limit, so one slow frame cannot push the game far ahead.
  EXPECT_FLOAT_EQ(t.DeltaTime(), Time::kMaxRealDelta);
  t.SetTimeScale(0.5f);
  t.BeginFrame(0.1f);
  // 0.1 s is under the limit and is halved by the scale to 0.05.
  EXPECT_FLOAT_EQ(t.DeltaTime(), 0.05f);
  // The first frame counts in full because the scale was changed only after it.
  EXPECT_NEAR(t.GameTime(), Time::kMaxRealDelta + 0.05, 1e-6);
}

}  // namespace
}  // namespace sky

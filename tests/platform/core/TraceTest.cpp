#include <gtest/gtest.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "support/TempDir.h"

namespace sky {
namespace {

TEST(Trace, LogLinesReachTheTraceAsEscapedJson) {
  Engine engine;
  engine.trace.Capture();
  LogCapture capture;
  Log::Warning("quote \" and\nnewline");
  ASSERT_EQ(capture.Count(LogLevel::Warning, "quote"), 1);
  const auto lines = engine.trace.CapturedOfType("log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"frame":0,"t":0,"type":"log","level":"warning","msg":"quote \" and\nnewline"})");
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
    EXPECT_EQ(trace.Close(), c.written) << c.path;
  }
  EXPECT_TRUE(Trace().Close()) << "nothing attached, nothing lost";
}

TEST(Time, FrameTimeIsClampedAndScaled) {
  Time t;
  t.BeginFrame(2.0f);
  EXPECT_FLOAT_EQ(t.DeltaTime(), Time::kMaxRealDelta);
  t.SetTimeScale(0.5f);
  t.BeginFrame(0.1f);
  EXPECT_FLOAT_EQ(t.DeltaTime(), 0.05f);
  EXPECT_NEAR(t.GameTime(), Time::kMaxRealDelta + 0.05, 1e-6);
}

}  // namespace
}  // namespace sky

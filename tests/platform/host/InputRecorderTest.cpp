// What the recorder writes reads back, through the input script parser, as the same events at
// the same steps: positions to the last bit, pointer ids, device events, clicks, screen sizes and
// safe-area insets.
#include <gtest/gtest.h>

#include "platform/host/InputRecorder.h"
#include "platform/host/InputScript.h"
#include "support/TempDir.h"

namespace sky {

// Found by argument lookup from inside the standard library's comparisons.
bool operator==(const PointerEvent& a, const PointerEvent& b) {
  return a.phase == b.phase && a.position == b.position && a.pointerId == b.pointerId;
}

namespace {

TEST(InputRecorder, RecordedStepsReadBackAsTheSameInput) {
  test::TempDir dir;
  std::string error;
  InputRecorder recorder;
  ASSERT_TRUE(recorder.Open(dir.File("run.txt"), error)) << error;
  recorder.Comment("seed 4");
  FrameInput steps[4];
  steps[0].pointers = {{PointerPhase::Down, {270.123456f, 1e-7f}, 0}};
  steps[1].pointers = {{PointerPhase::Drag, {1.0f / 3.0f, 959.99994f}, 0}, {PointerPhase::Drag, {-2.5f, 3}, -1}};
  steps[1].device = {{DeviceEventType::Background}, {DeviceEventType::Offline}};
  steps[3].clicks = {"Canvas/ClearPanel/Window/NextButton"};
  steps[3].pointers = {{PointerPhase::Up, {12345.678f, 0.1f}, 2}};
  const Vec2 screens[4] = {{540, 960}, {540, 960}, {600, 1000}, {600, 1000}};
  const Engine::Insets insets[4] = {{}, {}, {0, 0, 88.5f, 34}, {0, 0, 88.5f, 34}};  // left, right, top, bottom
  for (int i = 0; i < 4; ++i) recorder.Record(i + 1, steps[i], screens[i], insets[i]);
  ASSERT_TRUE(recorder.Close());

  const auto script = InputScript::Load(dir.File("run.txt"), error);
  ASSERT_TRUE(script) << error;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    FrameInput got;
    script->Deliver(i + 1, got);
    EXPECT_EQ(got.pointers, steps[i].pointers);
    ASSERT_EQ(got.device.size(), steps[i].device.size());
    for (std::size_t d = 0; d < got.device.size(); ++d) EXPECT_EQ(got.device[d].type, steps[i].device[d].type);
    EXPECT_EQ(got.clicks, steps[i].clicks);
    // A size is written when it changes, from the first step on.
    EXPECT_EQ(script->ScreenAt(i + 1).has_value(), i == 0 || i == 2);
    if (script->ScreenAt(i + 1)) {
      EXPECT_EQ(*script->ScreenAt(i + 1), screens[i]);
    }
    // Insets too, but none while they are 0.
    EXPECT_EQ(script->InsetsAt(i + 1).has_value(), i == 2);
    if (script->InsetsAt(i + 1)) {
      EXPECT_EQ(*script->InsetsAt(i + 1), insets[i]);
    }
  }
}

}  // namespace
}  // namespace sky

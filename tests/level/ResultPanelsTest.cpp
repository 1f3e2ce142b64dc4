/*
 * Spawns the clear and failure panels from their data templates under one canvas and checks their
 * text, visibility and trace records. The fixture runs one frame after spawning, so the tests meet
 * panels that have already been through a frame. The wording for progress is tried through a
 * static function without a panel, and the cleared-level count through two engines that share one
 * user directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/FailurePanel.h"
#include "platform/data/Spawn.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "support/TempDir.h"

namespace sky {
namespace {

class ResultPanelsTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    // Capture starts before the panels are spawned, so a record made during their start-up would
    // also count in the visibility test.
    engine.trace.Capture();
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    clear = SpawnAs<ClearPanel>(engine, TemplateRef{"ui/clear_panel"}, &canvas);
    failure = SpawnAs<FailurePanel>(engine, TemplateRef{"ui/failure_panel"}, &canvas);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use both
    // pointers unchecked.
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(failure, nullptr);
    engine.RunFrames(1);
  }
  std::string RewardText() const {
    return clear->GetNode().Find("Window/Reward/Amount")->GetComponent<Text>()->GetText();
  }

  Engine engine;
  ClearPanel* clear = nullptr;
  FailurePanel* failure = nullptr;
};

TEST_F(ResultPanelsTest, SetCountShowsAPlusSignAndPlainDigits) {
  // 12345 would reveal a thousands separator, and 2147483647 is the largest 32-bit int.
  const std::pair<int, const char*> cases[] = {
      {0, "+0"}, {120, "+120"}, {12345, "+12345"}, {2147483647, "+2147483647"}};
  for (const auto& [count, text] : cases) {
    clear->SetCount(count);
    EXPECT_EQ(RewardText(), text);
    EXPECT_EQ(clear->GemCount(), count);
  }
}

TEST_F(ResultPanelsTest, BothStartHiddenAndShowOnlyWhenAskedWithTheirButtons) {
  EXPECT_FALSE(clear->IsShown());
  EXPECT_FALSE(failure->IsShown());
  ASSERT_NE(clear->NextButton(), nullptr);
  ASSERT_NE(failure->RetryButton(), nullptr);
  int pressed = 0;
  // The listener is added while the panel is hidden, so the refused click below would raise the
  // count to 2 if it got through.
  failure->RetryButton()->AddListener([&] { ++pressed; });
  EXPECT_FALSE(failure->RetryButton()->Click());  // a hidden button cannot be pressed

  failure->Show();
  failure->Show();
  EXPECT_TRUE(failure->IsShown());
  EXPECT_TRUE(failure->RetryButton()->Click());
  EXPECT_EQ(pressed, 1);
  failure->Hide();
  EXPECT_FALSE(failure->IsShown());
  clear->Show();
  EXPECT_TRUE(clear->IsShown());

  // Every switch is recorded once, repeats are not.
  const auto lines = engine.trace.RecordsOfType("panel");
  // Failure shown, failure hidden and clear shown make three; the second Show in a row adds none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].Has({{"panel", "FailurePanel"}, {"shown", true}})) << lines[0];
  EXPECT_TRUE(lines[2].Has({{"panel", "ClearPanel"}, {"shown", true}})) << lines[2];
}

// The failure message goes with how far the player got: "So close!" only near the end.
TEST(FailurePanel, TheMessageSaysHowFarThePlayerGot) {
  // The percentage is cut, not rounded: 0.349 reads 34 and 0.996 reads 99. Values outside 0 to 1
  // are clamped, so -3 reads 0 and 7 reads 100, while NaN counts as no progress.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "Keep going! 0 % done"},      {0.15f, "Keep going! 15 % done"},        {0.349f, "Keep going! 34 % done"},
      {0.35f, "Halfway there! 35 % done"}, {0.6f, "Almost there! 60 % done"},       {0.85f, "So close! 85 % done"},
      {0.996f, "So close! 99 % done"},     {1.0f, "So close! 100 % done"},          {-3.0f, "Keep going! 0 % done"},
      {7.0f, "So close! 100 % done"},      {std::nanf(""), "Keep going! 0 % done"},
  };
  for (const auto& [progress, text] : cases) EXPECT_EQ(FailurePanel::ProgressMessage(progress), text) << progress;
}

TEST(ClearedLevel, AbsentReadsZeroAndCountsPersistAcrossLaunches) {
  test::TempDir dir;
  {
    // The inner scope ends the first engine before the second is made, as a relaunch would.
    Engine engine;
    engine.userDir = dir.Path();
    EXPECT_EQ(ClearedLevel::Value(), 0);
    ClearedLevel::SetValue(ClearedLevel::Value() + 1);
  }
  Engine engine;
  engine.userDir = dir.Path();
  EXPECT_EQ(ClearedLevel::Value(), 1);
  EXPECT_EQ(PrefsService::Current().GetInt("CLEARED_LEVEL"), 1);
}

}  // namespace
}  // namespace sky

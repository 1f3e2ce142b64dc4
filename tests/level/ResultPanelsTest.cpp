/*
 * The two result panels are spawned from their real templates under a canvas and driven through
 * their public calls, and the stored level progress is checked across two engines. The panel tests
 * share one engine whose trace is captured from the start, so the switches made by Show and Hide
 * can be counted. The progress test uses its own engines and a temporary user directory.
 */
#include <gtest/gtest.h>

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
    engine.trace.Capture();
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    clear = SpawnAs<ClearPanel>(engine, TemplateRef{"ui/clear_panel"}, &canvas);
    failure = SpawnAs<FailurePanel>(engine, TemplateRef{"ui/failure_panel"}, &canvas);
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
  // The last case is the largest 32-bit signed value: it must come out whole, without group
  // separators or a wrapped sign.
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
  failure->RetryButton()->AddListener([&] { ++pressed; });
  // The listener is already attached, so the final count of one also proves that this refused
  // click did not reach it.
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
  // Four calls give three records: failure shown, failure hidden, clear shown. The second Show
  // changes nothing and adds none, and neither does starting hidden.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].Has({{"panel", "FailurePanel"}, {"shown", true}})) << lines[0];
  EXPECT_TRUE(lines[2].Has({{"panel", "ClearPanel"}, {"shown", true}})) << lines[2];
}

TEST(ClearedLevel, AbsentReadsZeroAndCountsPersistAcrossLaunches) {
  test::TempDir dir;
  {
    // The inner scope destroys the first engine before the second exists, so the value read later
    // can only have come from the directory.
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

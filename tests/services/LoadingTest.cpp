// The shipped loading scene at a steady 60 frames per second and with one long frame.
#include <gtest/gtest.h>

#include <string>

#include "platform/data/SceneLoader.h"
#include "platform/scene/Engine.h"
#include "platform/ui/ProgressBar.h"
#include "services/LoadSceneScript.h"

namespace sky {
namespace {

struct Loading {
  Loading() {
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    InstallSceneLoader(engine);
    EXPECT_TRUE(engine.scene.LoadNow("LoadingScene"));
    script = engine.scene.FindObjectOfType<LoadSceneScript>();
    bar = engine.scene.Find("Canvas/Bar")->GetComponent<ProgressBar>();
    // Loads are recorded, not performed, and the loading scene is kept through them (a load
    // destroys every node that is not persistent before it calls the loader), so the bar can
    // still be read on the frame that asked for the next scene.
    for (const auto& root : engine.scene.Roots()) root->DontDestroyOnLoad();
    engine.scene.SetLoader([this](Scene&, const std::string& name) {
      loads.push_back({engine.time.FrameCount(), name});
      return true;
    });
  }
  Engine engine;
  LoadSceneScript* script = nullptr;
  ProgressBar* bar = nullptr;
  std::vector<std::pair<std::int64_t, std::string>> loads;
};

TEST(LoadingScene, TheBarPassesItsStagesAndRequestsTheGameSceneOnTime) {
  Loading l;
  ASSERT_TRUE(l.script && l.bar);
  std::int64_t past01 = 0, past03 = 0;
  float shownMax = 0;
  while (l.loads.empty() && l.engine.time.FrameCount() < 400) {
    l.engine.Frame(1 / 60.f);
    const std::int64_t frame = l.engine.time.FrameCount();
    if (!past01 && l.script->Amount() >= LoadSceneScript::_period1) past01 = frame;
    if (!past03 && l.script->Amount() >= LoadSceneScript::_period2) past03 = frame;
    shownMax = std::max(shownMax, l.bar->Value());
  }
  EXPECT_EQ(past01, 61);
  EXPECT_EQ(past03, 101);
  ASSERT_EQ(l.loads.size(), 1u);
  EXPECT_EQ(l.loads[0], (std::pair<std::int64_t, std::string>{186, "GameScene"}));
  EXPECT_EQ(shownMax, 1.0f);
}

TEST(LoadingScene, ALongFirstFrameFillsTheBarAndTheNextFrameRequestsTheScene) {
  Loading l;
  l.engine.time.SetTimeScale(40);  // one clamped third of a second becomes 13 s of game time
  l.engine.Frame(1.0f);
  EXPECT_GT(l.script->Amount(), 1.0f);
  EXPECT_EQ(l.bar->Value(), 0.0f) << "shown before the step";
  EXPECT_TRUE(l.loads.empty());
  l.engine.Frame(1.0f);
  EXPECT_EQ(l.bar->Value(), 1.0f);
  ASSERT_EQ(l.loads.size(), 1u);
  EXPECT_EQ(l.loads[0].first, 2);
}

}  // namespace
}  // namespace sky

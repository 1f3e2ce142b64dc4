/*
 * Checks the gate that decides whether an impact reaches the haptics service, by counting trace
 * records and the service's own impacts. The activated state follows the stored vibration switch
 * at creation and can be changed later. A gate alone on its node leaves its parent and persists
 * across scene loads, which is observed after one frame; one that shares its node only logs a
 * warning.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Haptics.h"
#include "services/HapticActiveManager.h"
#include "services/TotalCoinObserver.h"
#include "services/VibrationActive.h"

namespace sky {
namespace {

TEST(HapticActiveManager, ImpactTapsOnlyWhileActivated) {
  Engine engine;
  engine.trace.Capture();
  auto& gate = engine.scene.CreateNode("Haptics").AddComponent<HapticActiveManager>();
  ASSERT_TRUE(gate.IsActivated());
  gate.Impact();
  EXPECT_EQ(engine.trace.RecordsOfType("haptic").size(), 1u);

  gate.SetIsActivated(false);
  gate.Impact();
  gate.Impact();
  EXPECT_EQ(engine.trace.RecordsOfType("haptic").size(), 1u);
  EXPECT_EQ(engine.Get<Haptics>().ImpactCount(), 1);
}

TEST(HapticActiveManager, FollowsTheStoredVibrationSwitchFromCreation) {
  struct Case {
    bool store;
    int stored;
    bool activated;
  };
  // Nothing stored counts as on, and of the stored numbers only exactly 1 does: 7 reads as off,
  // not as true.
  const Case cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, true}, {true, 7, false}};
  for (const Case& c : cases) {
    Engine engine;
    // Written before the component is added, because the state is read right after creation, with
    // no frame run.
    if (c.store) PrefsService::Current().SetInt(VibrationActive::KEY, c.stored);
    auto& gate = engine.scene.CreateNode("Haptics").AddComponent<HapticActiveManager>();
    EXPECT_EQ(gate.IsActivated(), c.activated) << "stored " << c.stored;
  }
}

TEST(HapticActiveManager, OneGateSurvivesSceneLoadsAndASecondRemovesItself) {
  Engine engine;
  Node& parent = engine.scene.CreateNode("Services");
  Node& node = engine.scene.CreateNode("Haptics", &parent);
  auto& gate = node.AddComponent<HapticActiveManager>();
  engine.RunFrames(1);
  EXPECT_TRUE(node.Persistent());
  EXPECT_EQ(node.Parent(), nullptr);

  Node& extra = engine.scene.CreateNode("Extra");
  extra.AddComponent<HapticActiveManager>();
  // The duplicate's node is already dead when AddComponent returns; no frame is needed.
  EXPECT_FALSE(extra.IsAlive());
  EXPECT_EQ(HapticActiveManager::Singleton.Get(), &gate);
}

TEST(HapticActiveManager, ASharedNodeIsNotKeptAcrossSceneLoads) {
  Engine engine;
  Node& shared = engine.scene.CreateNode("Game");
  shared.AddComponent<HapticActiveManager>();
  shared.AddComponent<TotalCoinObserver>();
  LogCapture log;
  engine.RunFrames(1);
  EXPECT_FALSE(shared.Persistent());
  EXPECT_EQ(log.Count(LogLevel::Warning, "not kept across scene loads"), 1);
}

}  // namespace
}  // namespace sky

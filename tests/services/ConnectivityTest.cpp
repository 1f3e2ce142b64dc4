// The connectivity guard on the real engine at 1/60 s, driven by the device reports that the
// sim's script and the play driver's reachability watch queue.
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "services/NetworkConnectionManager.h"

namespace sky {
namespace {

class ConnectivityTest : public testing::Test {
 protected:
  ConnectivityTest() {
    Node& node = engine.scene.CreateNode("NetworkConnectionManager");
    screen = &engine.scene.CreateNode("CanvasNotConnected", &node);
    guard = &node.AddComponent<NetworkConnectionManager>();
    // Set before the first frame runs, because that is when the guard hides this screen.
    guard->canvasNotConnected = Ref<Node>(screen);
  }
  // Queues one report and runs the frame that handles it. `via` keeps its default for Offline
  // reports too, so there it is the type that tells the guard the network is gone.
  void Report(DeviceEventType type, NetworkReachability via = NetworkReachability::ReachableViaLocalAreaNetwork) {
    engine.input.device.push_back({type, via});
    engine.Frame(1 / 60.f);
  }

  Engine engine;
  Node* screen = nullptr;
  NetworkConnectionManager* guard = nullptr;
};

TEST_F(ConnectivityTest, OfflineFreezesInTheSameFrameAndOnlineRestoresTheSavedScale) {
  // A scale other than 1 shows that going online restores the saved value and does not simply
  // reset to normal speed.
  engine.time.SetTimeScale(0.5f);
  engine.RunFrames(2);
  EXPECT_FALSE(screen->ActiveSelf()) << "hidden at the first frame";
  EXPECT_TRUE(guard->GetNode().Persistent());

  Report(DeviceEventType::Offline);
  EXPECT_TRUE(guard->isPaused);
  EXPECT_TRUE(screen->ActiveSelf());
  EXPECT_EQ(engine.time.TimeScale(), 0.0f);
  EXPECT_EQ(guard->timeScale, 0.5f);
  const double frozenAt = engine.time.GameTime();
  // If the guard saved the scale again during these frames it would store 0, and going online
  // would then leave the game frozen.
  engine.RunFrames(30);
  EXPECT_EQ(engine.time.GameTime(), frozenAt);
  EXPECT_TRUE(guard->isPaused) << "the check goes on while frozen, and acts only on a change";

  LogCapture log;
  Report(DeviceEventType::Online);
  EXPECT_FALSE(guard->isPaused);
  EXPECT_FALSE(screen->ActiveSelf());
  EXPECT_EQ(engine.time.TimeScale(), 0.5f);
  EXPECT_EQ(log.Count(LogLevel::Info, "scale: 0.5"), 1);
}

TEST_F(ConnectivityTest, LaunchingOfflineFreezesOnTheFirstCheck) {
  // No report is queued here. The guard has to find the state by itself on its first check, and it
  // saves the normal scale of 1 before freezing.
  engine.online = false;
  engine.Frame(1 / 60.f);
  EXPECT_TRUE(guard->isPaused);
  EXPECT_TRUE(screen->ActiveSelf());
  EXPECT_EQ(engine.time.TimeScale(), 0.0f);
  EXPECT_EQ(guard->timeScale, 1.0f);
}

TEST_F(ConnectivityTest, FlickerBetweenTwoKindsOfNetworkDoesNothing) {
  engine.Frame(1 / 60.f);
  // Capturing starts after the first frame, so whatever that frame logs is not counted. The eight
  // reports that follow must log nothing.
  LogCapture log;
  for (int i = 0; i < 4; ++i) {
    Report(DeviceEventType::Online, NetworkReachability::ReachableViaCarrierDataNetwork);
    Report(DeviceEventType::Online, NetworkReachability::ReachableViaLocalAreaNetwork);
  }
  EXPECT_FALSE(guard->isPaused);
  EXPECT_FALSE(screen->ActiveSelf());
  EXPECT_EQ(engine.time.TimeScale(), 1.0f);
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConnectivityTest, ASecondGuardDestroysItsOwnNode) {
  engine.Frame(1 / 60.f);
  Node& other = engine.scene.CreateNode("Other");
  // Taken before the component is added, since adding it destroys the node at once, with no frame
  // in between. After that `other` dangles and only this reference may be asked.
  const Ref<Node> otherRef(&other);
  other.AddComponent<NetworkConnectionManager>();
  EXPECT_FALSE(otherRef);
  EXPECT_EQ(NetworkConnectionManager::Singleton.Get(), guard);
}

}  // namespace
}  // namespace sky

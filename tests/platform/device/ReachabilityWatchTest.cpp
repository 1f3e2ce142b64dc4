/*
 * Ticks a ReachabilityWatch beside an Engine and checks that what its probe returns reaches
 * Engine::online and Device. One test supplies the probe, the other uses the machine's real
 * interfaces.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/device/Device.h"
#include "platform/device/ReachabilityWatch.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

TEST(ReachabilityWatch, AChangeOfTheInterfacesBecomesAReportOfALaterFrame) {
  Engine engine;
  // Atomic, so the probe may be called from another thread while the test changes the value.
  std::atomic<NetworkReachability> interfaces{NetworkReachability::ReachableViaLocalAreaNetwork};
  ReachabilityWatch watch(
      engine, [&] { return interfaces.load(); }, 0.5f);
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      watch.Tick(0.1f);
      engine.Frame(0.1f);
    }
  };
  // Ten ticks of 0.1 add up to 1.0, twice the 0.5 given to the watch, so every run leaves time for
  // a change to be noticed and reported.
  run(10);
  EXPECT_TRUE(engine.online) << "no change, no report";

  interfaces = NetworkReachability::NotReachable;
  run(10);
  EXPECT_FALSE(engine.online);

  interfaces = NetworkReachability::ReachableViaCarrierDataNetwork;
  run(10);
  EXPECT_TRUE(engine.online);
  EXPECT_EQ(Device::InternetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
}

TEST(ReachabilityWatch, ByDefaultItReadsTheMachinesInterfaces) {
  Engine engine;
  ReachabilityWatch watch(engine);
  for (int i = 0; i < 5; ++i) {
    watch.Tick(1 / 60.f);
    engine.Frame(1 / 60.f);
  }
  EXPECT_EQ(Device::InternetReachability(), Device::InterfaceReachability());
}

}  // namespace
}  // namespace sky

/*
 * Checks that the reachability a game can query follows offline and online reports: an input
 * script feeds them to a simulated run, and a hook samples the value before each frame.
 */
#include <gtest/gtest.h>

#include "platform/device/Device.h"
#include "platform/host/InputScript.h"
#include "platform/host/SimDriver.h"

namespace sky {
namespace {

TEST(Device, ReachabilityFollowsTheEnginesOfflineAndOnlineReports) {
  Engine engine;
  EXPECT_EQ(Device::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  std::string error;
  SimOptions o;
  o.frames = 4;
  // Frames count from 1: the offline of frame 2 first shows before frame 3, and the online of
  // frame 4 shows only after the run, hence the final read below.
  o.script = InputScript::Parse("2 offline\n4 online\n", "s", error);
  std::vector<NetworkReachability> seen;
  o.beforeFrame = [&](Engine&) { seen.push_back(Device::InternetReachability()); };
  SimDriver(engine).Run(o);
  // Read before each frame: a report takes effect in the frame it arrives.
  EXPECT_EQ(seen,
            (std::vector<NetworkReachability>{NetworkReachability::ReachableViaLocalAreaNetwork,
                                              NetworkReachability::ReachableViaLocalAreaNetwork,
                                              NetworkReachability::NotReachable, NetworkReachability::NotReachable}));
  EXPECT_EQ(Device::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
}  // namespace sky

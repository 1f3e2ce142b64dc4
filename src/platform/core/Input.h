#pragma once
// Platform events of one frame, in screen pixels with (0, 0) at the bottom left.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sky {

enum class PointerPhase { Down, Drag, Up };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  Vec2 position{0, 0};
  int pointerId = 0;
};

enum class DeviceEventType { Background, Foreground, Offline, Online };

/// How the device reaches the internet, if at all.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

struct DeviceEvent {
  DeviceEventType type;
  /// For Online: by which kind of network.
  NetworkReachability via = NetworkReachability::ReachableViaLocalAreaNetwork;
};

/// What the platform delivered since the last frame.
struct FrameInput {
  std::vector<PointerEvent> pointers;
  std::vector<DeviceEvent> device;
  std::vector<std::string> clicks;  // UI node paths clicked by a script
  void Clear() {
    pointers.clear();
    device.clear();
    clicks.clear();
  }
};

}  // namespace sky

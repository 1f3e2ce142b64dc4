// Reachability in the browser: what the page knows of the connection (navigator.onLine).
#include <emscripten.h>

#include "platform/device/Device.h"

namespace sky::Device {

NetworkReachability InterfaceReachability() {
  return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0 ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                               : NetworkReachability::NotReachable;
}

}  // namespace sky::Device

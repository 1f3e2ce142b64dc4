// Reachability on the desktop: the machine's network interfaces (no probe traffic).
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <string_view>

#include "platform/device/Device.h"

namespace sky::Device {

// One usable interface outside the carrier names decides the result: wlan0 and wwan0 both up give
// local-area, wwan0 alone gives carrier.
NetworkReachability InterfaceReachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool carrier = false, local = false;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // ifa_addr can be null, so it is tested before the family is read.
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = i->ifa_addr->sa_family;
    // Entries of other families, such as link-level ones, do not show that the interface has an IP
    // address.
    if (family != AF_INET && family != AF_INET6) continue;
    const std::string_view name = i->ifa_name ? i->ifa_name : "";
    if (name.starts_with("ww") || name.starts_with("ppp"))
      carrier = true;
    else
      local = true;
  }
  freeifaddrs(list);
  if (local) return NetworkReachability::ReachableViaLocalAreaNetwork;
  return carrier ? NetworkReachability::ReachableViaCarrierDataNetwork : NetworkReachability::NotReachable;
}

}  // namespace sky::Device

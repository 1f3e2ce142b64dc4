#include "platform/device/Device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <string_view>

#include "platform/scene/Engine.h"

namespace sky::Device {

NetworkReachability InternetReachability() {
  const Engine* engine = Engine::TryCurrent();
  if (!engine) return NetworkReachability::ReachableViaLocalAreaNetwork;
  return engine->online ? engine->onlineVia : NetworkReachability::NotReachable;
}

NetworkReachability InterfaceReachability() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool carrier = false, local = false;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = i->ifa_addr->sa_family;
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

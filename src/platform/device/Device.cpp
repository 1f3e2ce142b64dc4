#include "platform/device/Device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/scene/Engine.h"

namespace sky::Device {

NetworkReachability InternetReachability() {
  const Engine* engine = Engine::TryCurrent();
  return engine && !engine->online ? NetworkReachability::NotReachable
                                   : NetworkReachability::ReachableViaLocalAreaNetwork;
}

bool HasNetworkInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = i->ifa_addr->sa_family;
    found = family == AF_INET || family == AF_INET6;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace sky::Device

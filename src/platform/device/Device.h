#pragma once
// The device's internet reachability. (Web pages open through UrlOpener.)
#include "platform/core/Input.h"

namespace sky::Device {

/// The running engine's reachability: the play driver follows the machine's network
/// interfaces, the sim follows --offline and its script.
NetworkReachability InternetReachability();
/// Reachability from the machine's network interfaces, without sending anything: reachable if
/// an interface other than loopback is up and has an address; by carrier data if every such
/// interface is a mobile-broadband one (wwan*, ww*, ppp*). Blocks briefly: call it off the main
/// thread.
NetworkReachability InterfaceReachability();

}  // namespace sky::Device

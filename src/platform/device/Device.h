#pragma once
// The device's internet reachability. (Web pages open through UrlOpener.)
namespace sky {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

namespace Device {

/// The running engine's reachability: the play driver follows the machine's network
/// interfaces, the sim follows --offline and its script. A desktop never reports carrier data.
NetworkReachability InternetReachability();
/// Whether the machine has a network interface that is up, not loopback, and has an address.
bool HasNetworkInterface();

}  // namespace Device
}  // namespace sky

/*
 * Answers from the current engine's online state; with no current engine it assumes a local-area
 * connection.
 */
#include "platform/device/Device.h"

#include "platform/scene/Engine.h"

namespace sky::Device {

NetworkReachability InternetReachability() {
  const Engine* engine = Engine::TryCurrent();
  if (!engine) return NetworkReachability::ReachableViaLocalAreaNetwork;
  return engine->online ? engine->onlineVia : NetworkReachability::NotReachable;
}

}  // namespace sky::Device

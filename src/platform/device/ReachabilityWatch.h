#pragma once
// Follows the machine's network interfaces for a windowed run: every `period` seconds of wall
// time a worker lists them (nothing is sent over the network), and a change of reachability
// becomes an online or offline report in the next frame's input. The headless driver has no
// watch: there reachability is what --offline and the input script say.
#include <functional>
#include <optional>

#include "platform/core/Input.h"
#include "platform/core/PendingCall.h"

namespace sky {

class Engine;

class ReachabilityWatch {
 public:
  using Probe = std::function<NetworkReachability()>;

  /// `probe` runs on a worker; the machine's interfaces unless a test passes its own.
  explicit ReachabilityWatch(Engine& engine, Probe probe = {}, float period = 1.0f);

  /// Before each frame: queues the change the last check found into the engine's input, then
  /// starts the next check once `period` has passed since the last one began.
  void Tick(float realDelta);

 private:
  Engine& _engine;
  Probe _probe;
  float _period;
  float _sinceCheck;
  PendingCall<NetworkReachability> _check;
  std::optional<NetworkReachability> _found;
};

}  // namespace sky

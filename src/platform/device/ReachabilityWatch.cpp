/*
 * Probes the network periodically through the engine's calls and queues a device event when the
 * result differs from the engine's state. A result is stored in _found by one call and compared in
 * a later Tick.
 */
#include "platform/device/ReachabilityWatch.h"

#include "platform/device/Device.h"
#include "platform/scene/Engine.h"

namespace sky {

ReachabilityWatch::ReachabilityWatch(Engine& engine, Probe probe, float period)
    : _engine(engine),
      _probe(probe ? std::move(probe) : Probe(Device::InterfaceReachability)),
      _period(period),
      _sinceCheck(period) {}

void ReachabilityWatch::Tick(float realDelta) {
  if (_found) {
    const NetworkReachability now = *_found;
    _found.reset();
    const bool online = now != NetworkReachability::NotReachable;
    // The kind of connection matters only while online; going from Wi-Fi to carrier data queues
    // another Online event.
    if (online != _engine.online || (online && now != _engine.onlineVia))
      _engine.input.device.push_back({online ? DeviceEventType::Online : DeviceEventType::Offline, now});
  }
  _sinceCheck += realDelta;
  // A probe still running is never doubled.
  if (_sinceCheck < _period || _check.Active()) return;
  _sinceCheck = 0;
  _check = PendingCall<NetworkReachability>::Start(
      _engine.calls, [probe = _probe](const CallStop&) { return CallResult<NetworkReachability>::Success(probe()); },
      [this](CallResult<NetworkReachability> r) {
        // A check that failed or took too long says nothing; the next one will.
        if (r.Ok()) _found = *r.value;
      },
      {.timeout = std::chrono::milliseconds(2000), .latencyFrames = 1});
}

}  // namespace sky

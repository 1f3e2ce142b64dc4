/*
 * Keeps one handle per accepted key and turns each connect on a handle into one event-log line
 * plus one trace event carrying the same sequence number. The handle counts its own connects and
 * passes itself back to the SDK, which masks the key before writing it.
 */
#include "platform/sdk/attribution/AttributionSdk.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"

namespace sky {

void AttributionInstance::Connect() {
  ++_connects;
  _sdk.RecordConnect(*this);
}

AttributionSdk::AttributionSdk(Engine& engine) : AnalyticsSdk(engine, "attribution") {}
AttributionSdk::~AttributionSdk() = default;

bool AttributionSdk::ValidKey(std::string_view key) {
  return key.size() == 32 &&
         std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

AttributionInstance* AttributionSdk::GetInstance(std::string_view key) {
  // A refused key is never stored, so asking for it again logs the error again.
  if (auto it = _instances.find(key); it != _instances.end()) return it->second.get();
  if (!ValidKey(key)) {
    Log::Error("attribution: refused the API key " + (key.empty() ? std::string("\"\"") : MaskKey(key)) + " (" +
               std::to_string(key.size()) + " characters): it must be 32 upper-case letters and digits");
    return nullptr;
  }
  auto instance = std::unique_ptr<AttributionInstance>(new AttributionInstance(*this, std::string(key)));
  // Taken before the move empties the unique_ptr; the map owns the instance, and adding other keys
  // does not move it.
  AttributionInstance* raw = instance.get();
  _instances.emplace(std::string(key), std::move(instance));
  return raw;
}

void AttributionSdk::RecordConnect(const AttributionInstance& instance) {
  const std::string key = MaskKey(instance._key);
  std::string fields = "\"event\":\"connect\",\"key\":";
  AppendJsonString(fields, key);
  const std::int64_t seq = Record(fields);
  _engine.trace.Emit("analytics", {{"sdk", "attribution"}, {"call", "connect"}, {"key", key}, {"seq", seq}});
}

}  // namespace sky

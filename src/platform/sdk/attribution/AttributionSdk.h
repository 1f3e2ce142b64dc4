#pragma once
// The install-attribution SDK stand-in: one instance per API key, made on first request; a key
// that is not 32 upper-case letters and digits is refused with an error line. Each connect (a
// launch or a return to the game) is one line of the durable event log
// `<user dir>/analytics/attribution.jsonl` and an "analytics" trace event. Keys appear in logs
// and traces only as their first four characters. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sdk/analytics/AnalyticsSdk.h"

namespace sky {

class AttributionSdk;

/// The SDK's handle for one API key.
class AttributionInstance {
 public:
  /// Reports a launch.
  void Connect();
  std::int64_t ConnectCount() const { return _connects; }

 private:
  friend class AttributionSdk;
  AttributionInstance(AttributionSdk& sdk, std::string key) : _sdk(sdk), _key(std::move(key)) {}
  AttributionSdk& _sdk;
  std::string _key;
  std::int64_t _connects = 0;
};

class AttributionSdk : public AnalyticsSdk {
 public:
  explicit AttributionSdk(Engine& engine);
  ~AttributionSdk() override;

  /// Whether `key` has the shape of an API key: 32 characters, A-Z and 0-9.
  static bool ValidKey(std::string_view key);
  /// The instance for `key`, made on first request; nullptr, with an error line, for a key of
  /// another shape.
  AttributionInstance* GetInstance(std::string_view key);

 private:
  friend class AttributionInstance;
  void RecordConnect(const AttributionInstance& instance);

  std::map<std::string, std::unique_ptr<AttributionInstance>, std::less<>> _instances;
};

}  // namespace sky

#pragma once
// The remote-configuration client stand-in. A fetch is an HTTP(S) GET (or a file:// read, for
// local use) of the configured URL, whose body is a JSON object of key to value, run on a worker
// through the engine's asynchronous calls. Fetched values take effect when activated; the last
// fetched values are kept in the user dir and are the activated values of the next launch until
// a fetch of that launch is activated.
//
// Threads: SetDefaultsAsync, FetchAsync and MainContext().Post may be called from any thread;
// everything else from the main thread. Continuations named "on the main thread" run there, at a
// later dispatch, never inside the call that started the work.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/PendingCall.h"
#include "platform/data/DataError.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/remoteconfig/ConfigValue.h"

namespace sky {

struct RemoteConfigSettings {
  /// http, https or file URL of the JSON object; "" fails every fetch.
  std::string url;
  double timeoutSeconds = 5;
};

enum class DependencyStatus { Available, UnavailableMissing, UnavailableInvalid, UnavailableOther };
const char* DependencyStatusName(DependencyStatus status);

enum class FetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { None, Throttled, Error };

struct ConfigInfo {
  FetchStatus LastFetchStatus = FetchStatus::Pending;
  FetchFailureReason LastFetchFailureReason = FetchFailureReason::None;
  /// Until when fetching is refused (a 429's Retry-After).
  std::chrono::system_clock::time_point ThrottledEndTime{};
  /// When the values in use were fetched (epoch when never).
  std::chrono::system_clock::time_point FetchTime{};
};

/// How an asynchronous call ended.
struct ConfigTask {
  bool IsCanceled = false;
  bool IsFaulted = false;
  bool IsCompleted = false;
  std::string error;
};

class RemoteConfigClient : public Service {
 public:
  /// Where the fetched values are kept inside the user dir.
  static constexpr const char* kCacheFile = "remote_config.json";
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
  /// Throttling when a 429 names no Retry-After.
  static constexpr double kDefaultThrottleSeconds = 60;

  explicit RemoteConfigClient(Engine& engine);
  ~RemoteConfigClient() override;

  void Configure(RemoteConfigSettings settings);
  const RemoteConfigSettings& Settings() const { return _settings; }

  /// Posting to the main thread. A post made by a continuation running on a worker is handed
  /// over when that call is delivered, so it lands at the same frame in every sim run.
  class MainThreadContext {
   public:
    explicit MainThreadContext(Engine& engine) : _engine(engine) {}
    void Post(std::function<void()> fn);

   private:
    Engine& _engine;
  };
  MainThreadContext& MainContext() { return _mainContext; }

  /// Checks that this build can fetch the configured URL, on a worker; `continuation` runs on that
  /// worker with the status. Throws if no worker can be started.
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation);
  /// Values read for keys that have no fetched value. The result is not reported.
  void SetDefaultsAsync(const ConfigDefaults& defaults);
  /// Asks the service for the values (a cache expiry of zero always asks); `done` runs on the
  /// main thread once the fetch has ended. From a worker, the fetch starts when that worker's call
  /// is delivered.
  void FetchAsync(std::chrono::seconds cacheExpiration, std::function<void(const ConfigTask&)> done);
  /// Makes the last fetched values the ones read; `done` runs on the main thread afterwards.
  void ActivateAsync(std::function<void(const ConfigTask&)> done);
  ConfigInfo Info() const { return _info; }
  ConfigValue GetValue(std::string_view key) const;

  /// The clock of fetch and throttle times. In sim it is the sim's own (kSimEpoch plus the run's
  /// real time), so the same run logs the same times.
  std::chrono::system_clock::time_point Now() const;
  static constexpr std::chrono::system_clock::time_point kSimEpoch{std::chrono::seconds(946684800)};  // 2000-01-01

  /// Fetches started in this launch.
  int FetchCount() const { return _fetches; }

 private:
  struct Fetched;
  struct Deferred;
  void StartFetch(std::chrono::seconds cacheExpiration, std::function<void(const ConfigTask&)> done);
  void LoadCache();
  void KeepCache(const std::string& body);

  Engine& _engine;
  RemoteConfigSettings _settings;
  MainThreadContext _mainContext;
  mutable std::mutex _defaultsMutex;
  std::map<std::string, ConfigValue, std::less<>> _defaults;
  std::shared_ptr<const std::map<std::string, ConfigValue, std::less<>>> _active;
  std::shared_ptr<const std::map<std::string, ConfigValue, std::less<>>> _fetched;
  std::chrono::system_clock::time_point _fetchedTime{};
  ConfigInfo _info;
  std::vector<PendingCall<DependencyStatus>> _checks;
  std::vector<PendingCall<std::shared_ptr<Fetched>>> _fetchCalls;
  int _fetches = 0;
};

/// The values the game ships (`remote_config.json` of the data dir, when present) as a data check
/// for `skychain validate`: appends "remote_config.json: reason" lines; returns the files read.
int ValidateShippedRemoteConfig(const std::string& dataDir, std::vector<DataError>& errors);

}  // namespace sky

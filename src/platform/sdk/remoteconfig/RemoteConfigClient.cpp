/*
 * Fetches the configuration on a worker and serves its values to the game. FetchAsync leads to
 * StartFetch on the main thread; the worker fills a Fetched record, and the delivery step updates
 * the fetch info, stores the values in _fetched and writes them to the cache file. Lookups do not
 * see them until ActivateAsync makes them _active, and fall back to the defaults for keys missing
 * there. At construction the cache file fills _active directly.
 */
#include "platform/sdk/remoteconfig/RemoteConfigClient.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/UserDir.h"
#include "platform/data/DataFiles.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/sdk/http/HttpRequest.h"

namespace sky {

using ValueMap = std::map<std::string, ConfigValue, std::less<>>;

// Carries a worker's result to the delivery step. It starts out as a failure of kind Error, so a
// path that returns early needs to set only the message. A negative retryAfterSeconds means the
// answer named no delay.
struct RemoteConfigClient::Fetched {
  bool ok = false;
  FetchFailureReason reason = FetchFailureReason::Error;
  double retryAfterSeconds = -1;
  std::string error;
  std::string body;
  ValueMap values;
};

namespace {

// Set while a continuation runs on a worker: its main-thread posts wait there for the call's
// delivery.
thread_local std::vector<std::function<void()>>* t_deferred = nullptr;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Drops what is below a millisecond; LoadCache rebuilds the time from the same unit.
std::int64_t ToMillis(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

DependencyStatus CheckDependencies(const std::string& url) {
  if (url.empty() || !HttpSchemeAllowed(url, true)) return DependencyStatus::UnavailableInvalid;
  const std::string scheme = Lower(url.substr(0, url.find("://")));
  return HttpTransportSupports(scheme) ? DependencyStatus::Available : DependencyStatus::UnavailableMissing;
}

}  // namespace

const char* DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  // Reached only by a value outside the enumerators. With no default case above, a compiler can
  // warn when a new status is not handled.
  return "UnavailableOther";
}

// Returns how many files were looked at, not whether they were good: 0 when there is none,
// otherwise 1, with problems added to `errors`. It applies the size limit and the parser of a
// fetch, so a file that passes here is not refused for those reasons later.
int ValidateShippedRemoteConfig(const std::string& dataDir, std::vector<DataError>& errors) {
  static constexpr const char* kFile = "remote_config.json";
  if (!DataFileExists(dataDir, kFile)) return 0;
  std::string text, reason;
  DataError readError;
  ValueMap values;
  if (!ReadDataFile(dataDir, kFile, text, readError)) {
    errors.push_back(readError);
  } else if (text.size() > RemoteConfigClient::kMaxBodyBytes) {
    errors.push_back(
        {kFile, "",
         "larger than " + std::to_string(RemoteConfigClient::kMaxBodyBytes) + " bytes, which a fetch refuses"});
  } else if (!ParseRemoteConfigBody(text, values, reason)) {
    errors.push_back({kFile, "", reason});
  }
  return 1;
}

void RemoteConfigClient::MainThreadContext::Post(std::function<void()> fn) {
  // The pointer is thread-local, so only posts made by a continuation on its own worker are held
  // back; those from other threads go straight to the dispatch queue.
  if (t_deferred)
    t_deferred->push_back(std::move(fn));
  else
    _engine.dispatch.Post(std::move(fn));
}

RemoteConfigClient::RemoteConfigClient(Engine& engine) : _engine(engine), _mainContext(engine) {
  const RemoteConfigConfig& config = engine.Config().remote_config;
  Configure({config.url, config.timeout_seconds});
  // Lookups can then answer from the last kept configuration before any fetch has run.
  LoadCache();
}

RemoteConfigClient::~RemoteConfigClient() = default;

void RemoteConfigClient::Configure(RemoteConfigSettings settings) {
  // "file:NAME" names a file of the data dir, so the shipped configuration works wherever the
  // game is installed.
  const std::string& url = settings.url;
  if (url.size() > 5 && url.rfind("file:", 0) == 0 && url[5] != '/') {
    std::error_code ec;
    const auto path = std::filesystem::absolute(std::filesystem::path(_engine.dataDir) / url.substr(5), ec);
    // `url` refers to settings.url, so its tail has to be read, as above, before this assignment.
    // If no absolute path can be made, the URL stays as given.
    if (!ec) settings.url = "file://" + path.lexically_normal().string();
  }
  _settings = std::move(settings);
}

// Runs the continuation on the worker, right after the check. What it posts or fetches meanwhile
// is collected in `deferred` and queued only when the call is delivered. Both lambdas share
// ownership of the list, so it lives until the later of them is done.
void RemoteConfigClient::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) {
  _engine.trace.Emit("sdk", {{"sdk", "remote_config"}, {"call", "check_dependencies"}});
  auto deferred = std::make_shared<std::vector<std::function<void()>>>();
  CallOptions options;
  options.timeout = std::chrono::milliseconds(2000);
  // Finished calls are dropped before a new one is added, so the list does not grow with every
  // check.
  std::erase_if(_checks, [](const auto& c) { return !c.Active(); });
  _checks.push_back(PendingCall<DependencyStatus>::Start(
      _engine.calls,
      [url = _settings.url, continuation = std::move(continuation), deferred](const CallStop&) {
        const DependencyStatus status = CheckDependencies(url);
        // Set only around the continuation. It has to be reset on the throwing path too, or later
        // work on the same thread would push into a list that may be gone.
        t_deferred = deferred.get();
        try {
          if (continuation) continuation(status);
        } catch (...) {
          t_deferred = nullptr;
          throw;
        }
        t_deferred = nullptr;
        return CallResult<DependencyStatus>::Success(status);
      },
      [this, deferred](const CallResult<DependencyStatus>& r) {
        if (r.status == CallStatus::TimedOut) {
          // The worker may still be adding to the list: it is not read.
          Log::Error("remote config: the dependency check did not finish (" + r.error + ")");
          return;
        }
        if (!r.Ok()) Log::Error("remote config: the dependency check failed: " + r.error);
        // Queued in the order they were made. After a failure other than a timeout, posts
        // collected before it are still passed on.
        for (auto& fn : *deferred) _engine.dispatch.Post(std::move(fn));
        deferred->clear();
      },
      options));
}

// Replaces the whole set instead of merging, and is done when it returns. For a key given twice
// the last value wins. Conversion happens before the lock, so GetValue waits only for the move.
void RemoteConfigClient::SetDefaultsAsync(const ConfigDefaults& defaults) {
  ValueMap values;
  for (const auto& [key, value] : defaults) values[key] = ConfigValueOf(value);
  std::lock_guard lock(_defaultsMutex);
  _defaults = std::move(values);
}

void RemoteConfigClient::FetchAsync(std::chrono::seconds cacheExpiration, std::function<void(const ConfigTask&)> done) {
  // Inside a dependency continuation the fetch joins the deferred posts and keeps its place among
  // them. Either way StartFetch runs from the dispatch queue, so it can change _info and _fetched
  // there.
  if (t_deferred) {
    t_deferred->push_back(
        [this, cacheExpiration, done = std::move(done)]() mutable { StartFetch(cacheExpiration, std::move(done)); });
    return;
  }
  // Another thread: the main thread starts it at its next dispatch.
  _engine.dispatch.Post(
      [this, cacheExpiration, done = std::move(done)]() mutable { StartFetch(cacheExpiration, std::move(done)); });
}

void RemoteConfigClient::StartFetch(std::chrono::seconds cacheExpiration, std::function<void(const ConfigTask&)> done) {
  const auto now = Now();
  // Posts the callback instead of calling it, so `done` is queued for later in the early exits
  // too.
  auto finishNow = [this](std::function<void(const ConfigTask&)> fn, ConfigTask task) {
    _engine.dispatch.Post([fn = std::move(fn), task = std::move(task)] {
      if (fn) fn(task);
    });
  };
  // With an expiration of 3600 seconds, a fetch made 600 seconds ago is reused; 0 skips the reuse.
  // _fetched is also required: LoadCache sets only FetchTime, so a kept file does not stand in for
  // this run's first fetch. This comes before the throttle test, so a fresh result still succeeds
  // while throttled.
  if (cacheExpiration.count() > 0 && _fetched && now - _info.FetchTime < cacheExpiration) {
    _info.LastFetchStatus = FetchStatus::Success;
    _info.LastFetchFailureReason = FetchFailureReason::None;
    finishNow(std::move(done), ConfigTask{false, false, true, ""});
    return;
  }
  if (now < _info.ThrottledEndTime) {
    _info.LastFetchStatus = FetchStatus::Failure;
    _info.LastFetchFailureReason = FetchFailureReason::Throttled;
    finishNow(std::move(done), ConfigTask{false, true, false, "fetching is throttled"});
    return;
  }
  ++_fetches;
  _engine.trace.Emit("sdk", {{"sdk", "remote_config"}, {"call", "fetch"}, {"url", LoggableUrl(_settings.url)}});
  _info.LastFetchStatus = FetchStatus::Pending;
  _info.LastFetchFailureReason = FetchFailureReason::None;
  // Zero or a negative setting means 5 seconds, which makes the outer limit below 6000 ms.
  const double timeout = _settings.timeoutSeconds > 0 ? _settings.timeoutSeconds : 5;
  CallOptions options;
  // The transfer's own limit ends it first; this only bounds a worker that hangs elsewhere.
  options.timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000) + 1000);
  std::erase_if(_fetchCalls, [](const auto& c) { return !c.Active(); });
  _fetchCalls.push_back(PendingCall<std::shared_ptr<Fetched>>::Start(
      _engine.calls,
      [url = _settings.url, timeout](const CallStop& stop) {
        // The worker uses copies of the URL and timeout, not the client's members, so Configure
        // can change the settings during a transfer. Failures are returned as a successful call
        // holding a record with ok false, which lets the reason and the retry delay reach the
        // delivery step.
        auto f = std::make_shared<Fetched>();
        if (url.empty()) {
          f->error = "no remote configuration URL is configured";
          return CallResult<std::shared_ptr<Fetched>>::Success(f);
        }
        HttpRequest request;
        request.url = url;
        request.timeoutSeconds = timeout;
        request.maxBodyBytes = kMaxBodyBytes;
        request.allowFile = true;
        // Capturing `stop` by reference works because PerformHttp is called and returns within
        // this lambda.
        request.stopRequested = [&stop] { return stop.Requested(); };
        HttpResponse response = PerformHttp(request);
        if (!response.completed) {
          f->error = response.timedOut ? "no answer within the timeout" : response.error;
        } else if (response.status == 429) {
          f->reason = FetchFailureReason::Throttled;
          f->retryAfterSeconds = response.retryAfterSeconds;
          f->error = "the service answered 429";
        } else if (response.status != 200) {
          f->error = "the service answered " + std::to_string(response.status);
        } else if (ParseRemoteConfigBody(response.body, f->values, f->error)) {
          // Reached only when the body parsed. Otherwise the parser has filled in the error, and
          // the reason is still Error.
          f->ok = true;
          f->reason = FetchFailureReason::None;
          f->body = std::move(response.body);
        }
        return CallResult<std::shared_ptr<Fetched>>::Success(f);
      },
      [this, done = std::move(done)](CallResult<std::shared_ptr<Fetched>> r) {
        const auto when = Now();
        // Stands in when the call itself ended without a result, such as on a timeout, so that
        // r.value is not dereferenced. Its reason defaults to Error, so it starts no throttling.
        Fetched failed;
        failed.error = r.error;
        const Fetched& f = r.Ok() ? **r.value : failed;
        ConfigTask task;
        if (f.ok) {
          _info.LastFetchStatus = FetchStatus::Success;
          _info.LastFetchFailureReason = FetchFailureReason::None;
          // Set before KeepCache, which writes this time into the file.
          _info.FetchTime = when;
          // A new map is made rather than the old one changed, so _active keeps serving the
          // earlier values until ActivateAsync.
          _fetched = std::make_shared<const ValueMap>(f.values);
          KeepCache(f.body);
          task.IsCompleted = true;
          _engine.trace.Emit("sdk", {{"sdk", "remote_config"}, {"event", "fetched"}, {"values", f.values.size()}});
          Log::Info("remote config: fetched " + std::to_string(f.values.size()) + " values from " +
                    LoggableUrl(_settings.url));
        } else {
          _info.LastFetchStatus = FetchStatus::Failure;
          _info.LastFetchFailureReason = f.reason;
          if (f.reason == FetchFailureReason::Throttled) {
            // A delay of 120 blocks fetches for two minutes from delivery. A delay of 0 is
            // respected and blocks nothing, since the throttle test wants a time strictly before
            // the end.
            const double secs = f.retryAfterSeconds >= 0 ? f.retryAfterSeconds : kDefaultThrottleSeconds;
            _info.ThrottledEndTime = when + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                std::chrono::duration<double>(secs));
          }
          task.IsFaulted = true;
          _engine.trace.Emit("sdk", {{"sdk", "remote_config"},
                                     {"event", "fetch_failed"},
                                     {"reason", f.reason == FetchFailureReason::Throttled ? "throttled" : "error"}});
          task.error = f.error;
          Log::Warning("remote config: fetch of " + LoggableUrl(_settings.url) + " failed: " + f.error);
        }
        if (done) done(task);
      },
      options));
}

// Outside Play mode time is a fixed epoch plus the engine's own running time, so cache age and
// throttling do not depend on the machine's clock.
std::chrono::system_clock::time_point RemoteConfigClient::Now() const {
  if (_engine.calls.Mode() == CallMode::Play) return std::chrono::system_clock::now();
  const auto sinceStart = std::chrono::duration<double>(_engine.time.RealTime());
  return kSimEpoch + std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceStart);
}

void RemoteConfigClient::ActivateAsync(std::function<void(const ConfigTask&)> done) {
  // Only a pointer changes hands, so no values are copied. With nothing fetched in this run, the
  // configuration in use stays and the task still reports completion.
  if (_fetched) _active = _fetched;
  _engine.trace.Emit("sdk", {{"sdk", "remote_config"}, {"call", "activate"}});
  _engine.dispatch.Post([done = std::move(done)] {
    if (done) done(ConfigTask{false, false, true, ""});
  });
}

// An activated value wins over a default of the same key. A key found in neither gives an empty
// ConfigValue whose source is Static, with both valid flags false. The result is a copy, so it
// stays usable after the lock is released or the configuration replaced.
ConfigValue RemoteConfigClient::GetValue(std::string_view key) const {
  if (_active)
    if (auto it = _active->find(key); it != _active->end()) return it->second;
  std::lock_guard lock(_defaultsMutex);
  if (auto it = _defaults.find(key); it != _defaults.end()) return it->second;
  return {};
}

void RemoteConfigClient::LoadCache() {
  if (_engine.userDir.empty()) return;
  const std::string path = _engine.userDir + "/" + kCacheFile;
  std::string text, error;
  // Four times the largest answer kept, with room for its wrapper and escapes.
  if (!ReadRegularFile(path, 256 * 1024, text, error)) {
    if (!error.empty()) Log::Warning("remote config: " + error + "; the kept configuration is ignored");
    return;
  }
  // Its values one level below the answer's.
  if (JsonNestsDeeperThan(text, kMaxRemoteConfigDepth + 1)) {
    Log::Warning("remote config: " + path + " is not a kept configuration; it is ignored");
    return;
  }
  // Parsed without exceptions, so damaged text is reported below and does not throw out of the
  // constructor.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  ValueMap values;
  // The file is outside input too: every lookup is checked before it is used.
  const bool shaped = !j.is_discarded() && j.is_object() && j.contains("values") && j.contains("fetch_time") &&
                      j.at("fetch_time").is_number_integer();
  // The values are written out again so that they pass through the same parser as a fetched
  // answer. The replace handler keeps dump() from throwing on invalid UTF-8.
  if (!shaped || !ParseRemoteConfigBody(j.at("values").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                        values, error)) {
    Log::Warning("remote config: " + path + " is not a kept configuration; it is ignored");
    return;
  }
  // Goes straight to _active, with no activation step. Since the file is written at fetch time,
  // values fetched but not activated in one run are in use from the next start.
  _active = std::make_shared<const ValueMap>(std::move(values));
  _info.FetchTime =
      std::chrono::system_clock::time_point(std::chrono::milliseconds(j.at("fetch_time").get<std::int64_t>()));
}

// Needs _info.FetchTime to be that of `body`. A body of {"a":1} fetched at 1500 ms is kept as
// {"fetch_time":1500,"values":{"a":1}}.
void RemoteConfigClient::KeepCache(const std::string& body) {
  if (_engine.userDir.empty()) return;
  const std::string path = _engine.userDir + "/" + kCacheFile;
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    // The body is a checked JSON object, so it nests as it is.
    out << "{\"fetch_time\":" << ToMillis(_info.FetchTime) << ",\"values\":" << body << "}\n";
    // Flushed here so that a failed write shows up before the rename; returning then leaves the
    // previous cache in place.
    if (!out.flush()) {
      Log::Warning("remote config: cannot write " + tmp);
      return;
    }
  }
  std::error_code ec;
  // Replaces the old file in one step once the new one is complete and closed. A failure is only
  // logged, as the fetched values are already in memory.
  std::filesystem::rename(tmp, path, ec);
  if (ec) Log::Warning("remote config: cannot keep " + path + ": " + ec.message());
}

}  // namespace sky

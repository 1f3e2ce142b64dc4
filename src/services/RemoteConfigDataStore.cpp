/*
 * Keeps a set of tunable values, starting from built-in ones and replacing them with a stored list
 * and then with fetched settings. Start sets the defaults and schedules _Delay, which checks the
 * client's dependencies, sets the defaults again and fetches; a successful fetch is activated,
 * ApplyValues copies the values in, and the OnFetched handlers run on the main thread, where one
 * stores the list for the next launch. Callbacks may arrive after the store is destroyed, so those
 * given to the client capture the gate and stop once it is no longer alive.
 */
#include "services/RemoteConfigDataStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "platform/core/Log.h"
#include "platform/core/Printable.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// The whole piece must be a number that fits: "12a" fails because parsing stops at the a,
// 2147483648 because it is past the 32-bit range, and a much longer run of digits through errno.
// On failure out keeps its value.
bool ParseInt32(std::string_view piece, std::int32_t& out) {
  if (piece.empty()) return false;
  const std::string s(piece);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size() || v < INT32_MIN || v > INT32_MAX) return false;
  // strtoll skips leading white space; a piece is an integer only if it is nothing else.
  if (std::isspace(static_cast<unsigned char>(s.front()))) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// The low 32 bits, as a two's-complement 32-bit integer.
std::int32_t Low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::string TimeText(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // UTC, so a run reads the same on every machine.
  gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

}  // namespace

void RemoteConfigDataStore::Describe(TypeBuilder<RemoteConfigDataStore>& t) {
  t.Operation("_Delay", &RemoteConfigDataStore::_Delay);
}

RemoteConfigDataStore::RemoteConfigDataStore() {
  StageIdList.PropertyName = "StageIdList";
  // Stages 1 to 42 stand until a stored or fetched list replaces them.
  for (std::int32_t id = 1; id <= 42; ++id) StageIdList.Value.push_back(id);
}

void RemoteConfigDataStore::Awake() { CheckInstance(); }

void RemoteConfigDataStore::OnDestroy() {
  // Waits for a worker callback that holds the mutex; those that come later find the gate closed
  // and leave the store alone.
  std::lock_guard lock(_gate->mutex);
  _gate->alive = false;
}

RemoteConfigClient& RemoteConfigDataStore::Client() {
  // Set on the main thread before any worker can ask.
  if (!_client) {
    _client = &GetEngine().Get<RemoteConfigClient>();
    _mainContext = &_client->MainContext();
  }
  return *_client;
}

// Pieces that are no integer are dropped, empty ones included: "3,,x;7" gives 3 and 7. Without
// another separator the end is the text's length, so start moves past it and the loop ends.
std::vector<std::int32_t> RemoteConfigDataStore::ParseStageIdList(std::string_view text) {
  std::vector<std::int32_t> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(",; ", start), text.size());
    std::int32_t v = 0;
    if (ParseInt32(text.substr(start, end - start), v)) out.push_back(v);
    start = end + 1;
  }
  return out;
}

// Joins with a comma, which ParseStageIdList splits at, so a stored list reads back the same.
std::string RemoteConfigDataStore::JoinStageIdList(const std::vector<std::int32_t>& list) {
  std::string out;
  for (std::int32_t id : list) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

// The persisting handler is in place before _Delay can start a fetch, so even the first applied
// list is stored.
void RemoteConfigDataStore::Start() {
  // 1. The main thread's dispatch.
  _mainContext = &Client().MainContext();
  // 2. The list of every applied fetch is kept for the next launch.
  OnFetched.push_back([this] { PersistStageIdList(); });
  // 3.
  GetNode().DontDestroyOnLoad();
  // 4.
  SetDefaults();
  // 5.
  Invoke("_Delay", 0.2f);
}

void RemoteConfigDataStore::PersistStageIdList() {
  GetEngine().Get<PrefsService>().Store().SetString(StageIdList.PropertyName, JoinStageIdList(StageIdList.Value));
}

// Runs from Start and again on the worker thread just before the fetch. There the caller already
// holds the gate's mutex, so it must be one that its owner can lock twice.
void RemoteConfigDataStore::SetDefaults() {
  RemoteConfigClient& client = Client();
  std::lock_guard lock(_gate->mutex);
  if (!_gate->alive) return;
  // 1. The stored list, loaded on the main thread.
  try {
    // Runs on the main thread in its own time, so the lambda checks the gate again before it uses
    // the store.
    _mainContext->Post([this, gate = _gate] {
      if (std::lock_guard l(gate->mutex); !gate->alive) return;
      LoadStoredList();
    });
  } catch (const std::exception& e) {
    Log::Info("[ERROR] in SetDefaults()");
    Log::Info(StageIdList.PropertyName + ": " + e.what());
  }
  // 2. The current values, in this order.
  ConfigDefaults defaults;
  defaults.emplace_back(StageIdList.PropertyName, StageIdList.Value);
  defaults.emplace_back(SensitiveType.PropertyName, std::int64_t{SensitiveType.Value});
  defaults.emplace_back(RoomIntercept.PropertyName, RoomIntercept.Value);
  defaults.emplace_back(RoomInterceptTiming.PropertyName, std::int64_t{RoomInterceptTiming.Value});
  defaults.emplace_back(InterstitalSpan.PropertyName, std::int64_t{InterstitalSpan.Value});
  // 3. Nothing waits for the client's answer.
  client.SetDefaultsAsync(defaults);
}

void RemoteConfigDataStore::LoadStoredList() {
  Prefs& prefs = GetEngine().Get<PrefsService>().Store();
  // With nothing stored, the current list goes through text and back unchanged.
  const std::string text = prefs.HasKey(StageIdList.PropertyName) ? prefs.GetString(StageIdList.PropertyName)
                                                                  : JoinStageIdList(StageIdList.Value);
  std::vector<std::int32_t> list = ParseStageIdList(text);
  std::lock_guard lock(_gate->mutex);
  StageIdList.Value = std::move(list);
}

// Only an exception thrown while the check is being started leads to another try, 0.8 seconds
// later and with no limit on their number. A bad dependency status is logged, and the fetch goes
// ahead all the same.
void RemoteConfigDataStore::_Delay() {
  try {
    Client().CheckAndFixDependenciesAsync([this, gate = _gate](DependencyStatus status) {
      // Worker thread: the store may be destroyed meanwhile; the gate holds it while this runs.
      std::lock_guard lock(gate->mutex);
      if (!gate->alive) return;
      const std::string name = DependencyStatusName(status);
      if (status == DependencyStatus::Available)
        _mainContext->Post([name] { Log::Info("Remote config dependencies: " + name); });
      else
        _mainContext->Post([name] { Log::Error("Could not resolve all remote config dependencies: " + name); });
      SetDefaults();
      _client->FetchAsync(std::chrono::seconds(0), [this, gate](const ConfigTask& task) {
        if (std::lock_guard l(gate->mutex); !gate->alive) return;
        OnFetchCompleted(task);
      });
    });
  } catch (const std::exception& e) {
    Log::Error(std::string("Checking and fixing the remote config dependencies failed: ") + e.what());
    Invoke("_Delay", 0.8f);
  } catch (...) {
    Log::Error("Checking and fixing the remote config dependencies failed");
    Invoke("_Delay", 0.8f);
  }
}

// The task decides only what is logged; the client's own status decides what follows. Success
// alone leads to activation, and every other outcome leaves the values as they were.
void RemoteConfigDataStore::OnFetchCompleted(const ConfigTask& task) {
  // 1.
  if (task.IsCanceled)
    Log::Info("Fetch canceled.");
  else if (task.IsFaulted)
    Log::Info("Fetch encountered an error.");
  else if (task.IsCompleted)
    Log::Info("Fetch completed successfully!");
  // 2.
  const ConfigInfo info = _client->Info();
  switch (info.LastFetchStatus) {
    case FetchStatus::Pending:
      Log::Info("Latest Fetch call still pending.");
      return;
    case FetchStatus::Failure:
      switch (info.LastFetchFailureReason) {
        case FetchFailureReason::Throttled:
          Log::Info("Fetch throttled until " + TimeText(info.ThrottledEndTime));
          return;
        case FetchFailureReason::Error:
          Log::Info("Fetch failed for unknown reason");
          return;
        case FetchFailureReason::None:
          return;
      }
      return;
    case FetchStatus::Success:
      _client->ActivateAsync([this, gate = _gate](const ConfigTask&) {
        if (std::lock_guard l(gate->mutex); !gate->alive) return;
        OnActivated();
      });
      return;
  }
}

void RemoteConfigDataStore::OnActivated() {
  // 3.
  Log::Info("Remote data loaded and ready (last fetch time " + TimeText(_client->Info().FetchTime) + ").");
  // The values are in place before the flag is set and the handlers are posted, so a handler reads
  // the new ones.
  ApplyValues();
  _isAlreadyFetched = true;
  if (!OnFetched.empty()) {
    _mainContext->Post([this, gate = _gate] {
      if (std::lock_guard l(gate->mutex); !gate->alive) return;
      // A handler may add another; the ones present now are raised.
      const auto handlers = OnFetched;
      for (const auto& handler : handlers)
        if (handler) handler();
    });
  }
}

void RemoteConfigDataStore::ApplyValues() {
  RemoteConfigClient& client = Client();
  // 1. The list: white space removed, split at ',' and ';'; replaced only if an integer came of it.
  std::string text = client.GetValue(StageIdList.PropertyName).StringValue;
  // White space of every kind, not only spaces: "3,\t4" is the list 3, 4.
  std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  // Spaces are gone by now, so they no longer separate: "1 2,3" gives 12 and 3, where
  // LoadStoredList would read 1, 2 and 3.
  std::vector<std::int32_t> list = ParseStageIdList(text);
  // Held to the end of the function, so code that takes the mutex sees the values of one fetch
  // together.
  std::lock_guard lock(_gate->mutex);
  if (!list.empty()) StageIdList.Value = std::move(list);
  // 2.-5. Integers keep their low 32 bits. A value that is no number (or no true or false) keeps
  // the last good one: "30s" read as 0 would show an interstitial at every chance.
  const auto whole = [&](const std::string& name, std::int32_t current) {
    const ConfigValue v = client.GetValue(name);
    // A number past 32 bits wraps: 4294967301 becomes 5.
    if (v.LongValid) return Low32(v.LongValue);
    Log::Warning("remote config: " + name + " is " + QuoteForMessage(v.StringValue) + ", not a whole number; kept " +
                 std::to_string(current));
    return current;
  };
  SensitiveType.Value = whole(SensitiveType.PropertyName, SensitiveType.Value);
  if (const ConfigValue v = client.GetValue(RoomIntercept.PropertyName); v.BooleanValid)
    RoomIntercept.Value = v.BooleanValue;
  else
    Log::Warning("remote config: " + RoomIntercept.PropertyName + " is " + QuoteForMessage(v.StringValue) +
                 ", not true or false; kept " + (RoomIntercept.Value ? "true" : "false"));
  RoomInterceptTiming.Value = whole(RoomInterceptTiming.PropertyName, RoomInterceptTiming.Value);
  InterstitalSpan.Value = whole(InterstitalSpan.PropertyName, InterstitalSpan.Value);
  // Reports the values now in force, kept ones included.
  GetEngine().trace.Emit("remote_config", {{"StageIdList", JoinStageIdList(StageIdList.Value)},
                                           {"SensitiveType", SensitiveType.Value},
                                           {"RoomIntercept", RoomIntercept.Value},
                                           {"RoomInterceptTiming", RoomInterceptTiming.Value},
                                           {"InterstitalSpan", InterstitalSpan.Value}});
  // 6.
  Log::Info("----RC ApplyValue-----");
}

}  // namespace sky

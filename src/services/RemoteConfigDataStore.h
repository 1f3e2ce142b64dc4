#pragma once
// Five tuning values of the game with built-in defaults, replaced by the values published on the
// remote-configuration service once a fetch has succeeded and been activated. The stage-id list
// is also kept in the preferences store, so a launch without network starts from the list of the
// last successful fetch. One per game; its node survives scene loads.
//
// The dependency check's continuation runs on a worker thread and reads the values to hand them
// to the client as defaults; every write of a value happens on the main thread under the same
// lock, so that read never sees a list half replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SingletonComponent.h"
#include "platform/sdk/remoteconfig/RemoteConfigClient.h"

namespace sky {

class RemoteConfigDataStore : public SingletonComponent<RemoteConfigDataStore> {
 public:
  /// One remote value: its key on the service (and in the preferences store where one is used)
  /// and its current value.
  template <class T>
  struct RemoteConfigDataSet {
    std::string PropertyName;
    T Value;
  };

  static void Describe(TypeBuilder<RemoteConfigDataStore>& t);
  RemoteConfigDataStore();
  void Awake() override;
  /// The launch sequence: hands the defaults over and asks for a fetch 0.2 s later.
  void Start() override;
  void OnDestroy() override;

  RemoteConfigDataSet<std::int32_t> SensitiveType{"SensitiveType", 0};
  RemoteConfigDataSet<std::vector<std::int32_t>> StageIdList;
  RemoteConfigDataSet<bool> RoomIntercept{"RoomIntercept", true};
  RemoteConfigDataSet<std::int32_t> RoomInterceptTiming{"RoomInterceptTiming", 2};
  /// Seconds between interstitials.
  RemoteConfigDataSet<std::int32_t> InterstitalSpan{"InterstitalSpan", 30};

  /// Raised on the main thread, at a later dispatch, after a successful fetch has been applied.
  std::vector<std::function<void()>> OnFetched;
  bool IsAlreadyFetched() const { return _isAlreadyFetched; }

  /// Posts the stored-list loader and hands the current values to the client as its defaults.
  /// Main thread or the dependency worker.
  void SetDefaults();
  /// Reads the activated values from the client. Main thread.
  void ApplyValues();
  /// Starts the client's dependency check; retried after 0.8 s if it cannot start.
  void _Delay();

  /// The list text split at ',', ';' and ' ' into its 32-bit integers (other pieces dropped).
  static std::vector<std::int32_t> ParseStageIdList(std::string_view text);
  static std::string JoinStageIdList(const std::vector<std::int32_t>& list);

 private:
  /// What the worker's continuation shares with the store: the store may be gone by then.
  struct Gate {
    std::recursive_mutex mutex;
    bool alive = true;
  };

  void LoadStoredList();
  void OnFetchCompleted(const ConfigTask& task);
  void OnActivated();
  void PersistStageIdList();
  RemoteConfigClient& Client();

  RemoteConfigClient* _client = nullptr;
  RemoteConfigClient::MainThreadContext* _mainContext = nullptr;
  bool _isAlreadyFetched = false;
  std::shared_ptr<Gate> _gate = std::make_shared<Gate>();
};

}  // namespace sky

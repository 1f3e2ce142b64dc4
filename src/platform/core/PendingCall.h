#pragma once
// Asynchronous work: a job runs on a worker thread and its result is delivered on the main
// thread, at step 2 of a frame, to a completion callback.
//
// When the result lands depends on the mode of the engine's `AsyncCalls`:
// - Sim: at a fixed frame, `latencyFrames` after the start. At that frame the main thread waits,
//   in wall time, for the worker, at most the call's timeout, then delivers the result or a
//   TimedOut failure. The same seed and the same server answers give the same run, and a server
//   that never answers costs one timeout, not a hang.
// - Play: the worker hands its result to the dispatch queue and it is delivered at the next
//   frame; nothing waits. A call not answered within its timeout is delivered as TimedOut.
// Only calls whose results change game state wait in sim, and only the first of them that times
// out waits its timeout: later ones are delivered at their frame as they stand (their result, or
// TimedOut), so a server that never answers costs one timeout per launch. Bookkeeping calls
// (CallOptions::bookkeeping) are delivered as in play in either mode.
//
// A call is delivered exactly once, or never if it is cancelled first. The job runs on another
// thread: it may read only what it captured by value, and should give up soon after its stop
// flag is raised (cancel, timeout, shutdown), since shutdown joins every worker.
//
//   _fetch = PendingCall<std::string>::Start(engine.calls,
//       [url](const CallStop& stop) { return Download(url, stop); },
//       [this](CallResult<std::string> r) { if (r.Ok()) Apply(*r.value); }, {.timeout = 5s});
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/Time.h"

namespace sky {

enum class CallMode { Sim, Play };
enum class CallStatus { Ok, Failed, TimedOut };

/// What a call delivers: a value when Ok, otherwise one line on why there is none.
template <class T>
struct CallResult {
  CallStatus status = CallStatus::Failed;
  std::optional<T> value;
  std::string error;

  bool Ok() const { return status == CallStatus::Ok; }
  static CallResult Success(T v) { return {CallStatus::Ok, std::move(v), {}}; }
  static CallResult Failure(std::string why) { return {CallStatus::Failed, std::nullopt, std::move(why)}; }
};

/// Raised when the call's result is no longer wanted (cancelled, timed out, engine shutting
/// down). Read from the worker.
class CallStop {
 public:
  bool Requested() const { return _flag.load(std::memory_order_acquire); }
  /// Sleeps up to `d`, waking early once stop is requested; returns Requested().
  bool SleepFor(std::chrono::milliseconds d) const;

 private:
  friend struct CallState;
  std::atomic<bool> _flag{false};
};

struct CallOptions {
  /// Longest the call may take in wall time; then TimedOut is delivered and a late result dropped.
  std::chrono::milliseconds timeout{10000};
  /// Sim: frames from the start to delivery (at least 1); below 0, the engine's default.
  int latencyFrames = -1;
  /// The result only moves bookkeeping (an upload's acknowledgement, a retry) and changes nothing
  /// in the game: it is delivered when it lands, as in play, and never holds a frame in sim.
  bool bookkeeping = false;
};

/// Shared between a call's handle, its worker and the engine's list. Internal to PendingCall.
struct CallState : std::enable_shared_from_this<CallState> {
  virtual ~CallState() = default;
  /// Main thread: hands the stored result (or a TimedOut failure) to the callback, once.
  virtual void Deliver(bool timedOut) = 0;
  /// Main thread: lets go of the callback and what it captured.
  virtual void DropCallback() = 0;
  /// Main thread: the callback will never run; the worker is asked to stop. Safe twice.
  void Cancel();
  /// Worker: marks the result stored and wakes a waiting main thread.
  void Finish();
  /// Main thread: waits up to the call's timeout for the worker; true if it finished.
  bool WaitFinished();
  bool Finished();
  void RequestStop() { stop._flag.store(true, std::memory_order_release); }

  CallStop stop;
  CallMode mode = CallMode::Sim;
  bool bookkeeping = false;
  std::int64_t dueFrame = 0;
  std::chrono::milliseconds timeout{0};
  std::chrono::steady_clock::time_point deadline;
  std::thread worker;
  /// Main thread only: delivered or cancelled.
  bool settled = false;
  DispatchQueue* dispatch = nullptr;

 protected:
  std::mutex _mutex;
  std::condition_variable _finishedCv;
  bool _finished = false;
};

/// The engine's running calls: starts workers, delivers at step 2, stops everything at shutdown.
/// Main thread only.
class AsyncCalls {
 public:
  AsyncCalls(DispatchQueue& dispatch, const Time& time) : _dispatch(dispatch), _time(time) {}
  ~AsyncCalls() { Shutdown(); }
  AsyncCalls(const AsyncCalls&) = delete;
  AsyncCalls& operator=(const AsyncCalls&) = delete;

  /// Applies to calls started afterwards. Sim unless a play driver sets Play.
  void SetMode(CallMode mode) { _mode = mode; }
  CallMode Mode() const { return _mode; }
  /// Sim latency of calls that do not name one (frames, at least 1).
  void SetDefaultLatency(int frames) { _defaultLatency = frames < 1 ? 1 : frames; }
  int DefaultLatency() const { return _defaultLatency; }

  /// Step 2, after the dispatch queue: sim calls due at this frame (in start order, waiting for
  /// their workers); play calls past their deadline as TimedOut. Reaps finished workers.
  void DeliverDue();
  /// Cancels every call (no callback runs), raises every stop flag and joins every worker.
  /// Calls started later are cancelled at once. Safe twice.
  void Shutdown();
  /// Calls neither delivered nor cancelled.
  std::size_t Pending() const;

  /// Runs `state`'s job on a new worker (PendingCall::Start).
  void Launch(std::shared_ptr<CallState> state, std::function<void()> job);

 private:
  void Reap();

  DispatchQueue& _dispatch;
  const Time& _time;
  CallMode _mode = CallMode::Sim;
  int _defaultLatency = 6;
  bool _simTimedOut = false;  // a sim call has waited its whole timeout once
  bool _shutDown = false;
  std::vector<std::shared_ptr<CallState>> _calls;
};

/// A handle on one asynchronous call. Destroying or reassigning it cancels the call, so a
/// callback never outlives the object that holds the handle.
template <class T>
class PendingCall {
 public:
  using Job = std::function<CallResult<T>(const CallStop&)>;
  using Done = std::function<void(CallResult<T>)>;

  PendingCall() = default;
  PendingCall(PendingCall&&) noexcept = default;
  PendingCall& operator=(PendingCall&& other) noexcept {
    if (this != &other) {
      Cancel();
      _state = std::move(other._state);
    }
    return *this;
  }
  ~PendingCall() { Cancel(); }

  /// Starts `job` on a worker; `done` runs on the main thread with its result (a job that
  /// throws delivers Failed with the exception's message).
  static PendingCall Start(AsyncCalls& calls, Job job, Done done, CallOptions options = {}) {
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    state->timeout = options.timeout;
    state->bookkeeping = options.bookkeeping;
    const int latency = options.latencyFrames < 0 ? calls.DefaultLatency() : options.latencyFrames;
    state->dueFrame = latency < 1 ? 1 : latency;  // made absolute by Launch
    State* raw = state.get();
    calls.Launch(state, [raw, job = std::move(job)] {
      CallResult<T> r;
      try {
        r = job(raw->stop);
      } catch (const std::exception& e) {
        r = CallResult<T>::Failure(e.what());
      } catch (...) {
        r = CallResult<T>::Failure("unknown exception");
      }
      {
        std::lock_guard lock(raw->Mutex());
        raw->result = std::move(r);
      }
      raw->Finish();
    });
    PendingCall call;
    call._state = std::move(state);
    return call;
  }

  /// Started and neither delivered nor cancelled.
  bool Active() const { return _state && !_state->settled; }
  /// The callback will not run; the worker's stop flag is raised. Harmless when not active.
  void Cancel() {
    if (_state) _state->Cancel();
    _state.reset();
  }

 private:
  struct State : CallState {
    Done done;
    CallResult<T> result;
    std::mutex& Mutex() { return _mutex; }
    void Deliver(bool timedOut) override {
      if (settled) return;
      settled = true;
      RequestStop();
      CallResult<T> r;
      if (timedOut) {
        r.status = CallStatus::TimedOut;
        r.error = "no answer within " + std::to_string(timeout.count()) + " ms";
      } else {
        std::lock_guard lock(_mutex);
        r = std::move(result);
      }
      // Moved out first: the callback may start a new call on the handle that held this one.
      Done fn = std::move(done);
      done = nullptr;
      if (fn) fn(std::move(r));
    }
    void DropCallback() override { done = nullptr; }
  };

  std::shared_ptr<State> _state;
};

}  // namespace sky

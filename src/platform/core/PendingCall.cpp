/*
 * Tracks calls whose work runs on worker threads and whose results land on the main thread. Launch
 * fixes the delivery terms and starts the worker; Finish marks the result ready and, for a play
 * call, posts its delivery. DeliverDue settles sim calls at their frame and overdue play calls,
 * then reaps. The main thread's `settled` flag lets either delivery or cancelling win, while
 * `_finished` crosses threads under the mutex.
 */
#include "platform/core/PendingCall.h"

#include <algorithm>

namespace sky {

bool CallStop::SleepFor(std::chrono::milliseconds d) const {
  // Polled rather than signalled: stop is rare and a job sleeps only between retries.
  const auto end = std::chrono::steady_clock::now() + d;
  while (!Requested()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    // Slices of at most 2 ms bound how late a stop is noticed, and the minimum avoids sleeping
    // past `end`.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(2)));
  }
  return Requested();
}

void CallState::Cancel() {
  RequestStop();
  if (settled) return;
  settled = true;
  DropCallback();
}

void CallState::Finish() {
  {
    // Set under the mutex so that a waiter cannot test the flag, miss the notify and then sleep.
    std::lock_guard lock(_mutex);
    _finished = true;
  }
  _finishedCv.notify_all();
  if (mode == CallMode::Play && dispatch) {
    // Only a weak hold: a call cancelled or shut down meanwhile is gone or settled, and the
    // posted step does nothing.
    std::weak_ptr<CallState> weak = weak_from_this();
    dispatch->Post([weak] {
      if (auto s = weak.lock()) s->Deliver(false);
    });
  }
}

bool CallState::WaitFinished() {
  std::unique_lock lock(_mutex);
  return _finishedCv.wait_for(lock, timeout, [this] { return _finished; });
}

bool CallState::Finished() {
  std::lock_guard lock(_mutex);
  return _finished;
}

void AsyncCalls::Launch(std::shared_ptr<CallState> state, std::function<void()> job) {
  state->mode = state->bookkeeping ? CallMode::Play : _mode;
  state->dispatch = &_dispatch;
  // Arrives as a latency and becomes a frame number: 6 at frame 10 gives 16.
  state->dueFrame += _time.FrameCount();
  state->deadline = std::chrono::steady_clock::now() + state->timeout;
  if (_shutDown) {
    state->Cancel();
    return;
  }
  // The worker reads `mode` and `dispatch` without a lock, so they must be set before it starts.
  state->worker = std::thread(std::move(job));
  _calls.push_back(std::move(state));
}

void AsyncCalls::DeliverDue() {
  if (_calls.empty()) return;
  const std::int64_t frame = _time.FrameCount();
  const auto now = std::chrono::steady_clock::now();
  // A snapshot: callbacks may start calls, which are due at a later frame anyway.
  std::vector<std::shared_ptr<CallState>> due;
  for (const auto& c : _calls) {
    if (c->settled) continue;
    if (c->mode == CallMode::Sim ? c->dueFrame <= frame : now >= c->deadline) due.push_back(c);
  }
  for (const auto& c : due) {
    if (c->settled) continue;  // cancelled by an earlier callback
    if (c->mode == CallMode::Sim) {
      const bool finished = _simTimedOut ? c->Finished() : c->WaitFinished();
      if (!finished) _simTimedOut = true;
      c->Deliver(!finished);
    } else if (!c->Finished()) {
      c->Deliver(true);
    }
  }
  Reap();
}

void AsyncCalls::Reap() {
  std::erase_if(_calls, [](const std::shared_ptr<CallState>& c) {
    // The worker uses a bare pointer to the state, so a cancelled call stays listed until its job
    // ends.
    if (!c->settled || !c->Finished()) return false;
    if (c->worker.joinable()) c->worker.join();
    return true;
  });
}

void AsyncCalls::Shutdown() {
  _shutDown = true;
  // Every stop flag is raised before the first join, so the workers wind down together, not one
  // after another.
  for (const auto& c : _calls) c->Cancel();
  for (const auto& c : _calls)
    if (c->worker.joinable()) c->worker.join();
  _calls.clear();
}

std::size_t AsyncCalls::Pending() const {
  return static_cast<std::size_t>(
      std::count_if(_calls.begin(), _calls.end(), [](const std::shared_ptr<CallState>& c) { return !c->settled; }));
}

}  // namespace sky

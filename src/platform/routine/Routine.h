#pragma once
// Waiting routines: C++20 coroutines owned by a component. A routine runs at once, inside the
// start call, up to its first wait; the scheduler resumes it at step 7 of the frame that is due.
//
//   Routine PollMover::Running(...) {
//     for (;;) { ...; co_await NextFrame(); }
//   }
//   _cor = StartRoutine(Running(...));
//
// Write routines as member functions or free functions: a coroutine lambda with captures
// dangles once the lambda object is gone.
#include <cstdint>
#include <exception>
#include <utility>

#include "platform/routine/Coroutine.h"

namespace sky {

enum class WaitKind { None, Frame, Seconds };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double deadline = 0;     // game time, for Seconds
    std::int64_t frame = 0;  // frame in which the wait began
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  /// Gives the coroutine frame to the scheduler.
  Handle Release() { return std::exchange(_h, {}); }

 private:
  void Reset() {
    if (_h) _h.destroy();
    _h = {};
  }
  Handle _h;
};

/// Suspends until the next frame's routine step.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

/// Suspends until game time has passed `seconds` from now (never while the time scale is 0).
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

/// Identifies a started routine; stopping a handle that has ended is harmless.
struct RoutineHandle {
  std::uint64_t id = 0;
  bool Valid() const { return id != 0; }
  explicit operator bool() const { return Valid(); }
};

}  // namespace sky

/*
 * Runs coroutines and named delayed calls against game time. Start runs a routine at once up to
 * its first wait; from then on Tick asks Due about each suspended one and continues it through
 * Resume. Ending is done in two steps, because routine bodies and fired operations can call back
 * in here: entries are first only flagged, and Reap or the end of Tick erases them when no loop is
 * indexing the lists.
 */
#include "platform/scene/Scheduler.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Component.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

// Game time accumulates frame times in floating point; a deadline within this of now is due.
static constexpr double kTimeEpsilon = 1e-6;

// Returning normally sends the coroutine on to its final suspend point, so an exception ends that
// routine alone and does not escape through resume() into Tick. Rethrowing is how the type is
// recovered for the message.
void Routine::promise_type::unhandled_exception() {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine: uncaught exception: ") + e.what());
  } catch (...) {
    Log::Error("Routine: uncaught exception");
  }
}

// The awaiters record only what they wait for; the scheduler stamps the deadline after the
// routine has suspended, so they need no access to the clock.
void NextFrame::await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::Frame; }

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
  h.promise().wait = WaitKind::Seconds;
  // Still a duration at this point; Resume turns it into a point in game time.
  h.promise().deadline = seconds;
}

Scheduler::~Scheduler() {
  for (auto& e : _routines)
    if (e->handle) e->handle.destroy();
}

bool Scheduler::Due(const Routine::promise_type& p) const {
  // At most one step per frame: a routine that last ran in frame 7 is not due before frame 8, even
  // for a wait of zero seconds.
  if (_time.FrameCount() <= p.frame) return false;
  if (p.wait == WaitKind::Seconds) return _time.GameTime() + kTimeEpsilon >= p.deadline;
  return true;
}

// The body may start other routines and grow `_routines`; `e` stays valid because each entry has
// its own allocation. `running` stops Reap from destroying a coroutine that stops itself while it
// executes.
void Scheduler::Resume(Entry& e) {
  e.running = true;
  e.handle.resume();
  e.running = false;
  if (e.handle.done()) {
    e.stopped = true;
    _dirty = true;
    return;
  }
  auto& p = e.handle.promise();
  p.frame = _time.FrameCount();
  // Duration to deadline: a wait of 2.5 begun at game time 10 becomes 12.5.
  if (p.wait == WaitKind::Seconds) p.deadline = _time.GameTime() + p.deadline;
}

RoutineHandle Scheduler::Start(Component& owner, Routine&& routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  auto entry = std::make_unique<Entry>(Entry{_nextId++, h, Ref<Component>(owner), &owner});
  Entry& e = *entry;
  _routines.push_back(std::move(entry));
  Resume(e);
  // Copied before Reap, which frees the entry if the routine already finished in its first step.
  const RoutineHandle handle{e.id};
  if (_ticking == 0) Reap();
  return handle;
}

void Scheduler::Stop(RoutineHandle handle) {
  for (auto& e : _routines)
    if (e->id == handle.id) e->stopped = _dirty = true;
  if (_ticking == 0) Reap();
}

// Matches on the raw pointer, so entries are found even when the owner's Ref already reads absent.
void Scheduler::StopAll(const Component& owner) {
  for (auto& e : _routines)
    if (e->ownerRaw == &owner) e->stopped = _dirty = true;
  if (_ticking == 0) Reap();
}

bool Scheduler::IsRunning(RoutineHandle handle) const {
  return std::any_of(_routines.begin(), _routines.end(),
                     [&](const auto& e) { return e->id == handle.id && !e->stopped && e->owner; });
}

void Scheduler::Invoke(Component& owner, const std::string& name, float seconds) {
  const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(owner)));
  if (!info || !info->Operation(name)) {
    Log::Error("Invoke: " + std::string(info ? info->name : "component") + " has no operation \"" + name + "\"");
    return;
  }
  _delayed.push_back({Ref<Component>(owner), &owner, name, _time.GameTime() + seconds, _time.FrameCount()});
}

void Scheduler::CancelInvoke(const Component& owner, const std::string* name) {
  for (auto& d : _delayed)
    if (d.ownerRaw == &owner && (!name || d.name == *name)) d.cancelled = true;
}

void Scheduler::Tick() {
  ++_ticking;
  // Routines started during the pass are left out; Start has already run their first step.
  const std::size_t n = _routines.size();
  for (std::size_t i = 0; i < n; ++i) {
    Entry& e = *_routines[i];
    if (e.stopped || e.running) continue;
    if (!e.owner) {
      _dirty = true;
      continue;
    }
    // Game time still counts against the deadline, so a wait that ran out meanwhile resumes on the
    // first Tick after reactivation.
    if (!e.owner->GetNode().ActiveInHierarchy()) continue;  // paused while its node is inactive
    if (Due(e.handle.promise())) Resume(e);
  }
  const std::size_t m = _delayed.size();
  for (std::size_t i = 0; i < m; ++i) {
    // Copy: firing may schedule more and move the vector.
    if (_delayed[i].cancelled || !_delayed[i].owner) {
      _delayed[i].cancelled = true;
      continue;
    }
    if (_time.FrameCount() <= _delayed[i].frame || _time.GameTime() + kTimeEpsilon < _delayed[i].deadline) continue;
    _delayed[i].cancelled = true;
    Component* owner = _delayed[i].owner.Get();
    const std::string name = _delayed[i].name;
    if (const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(*owner))))
      if (const auto* op = info->Operation(name)) (*op)(*owner);
  }
  std::erase_if(_delayed, [](const Delayed& d) { return d.cancelled; });
  --_ticking;
  Reap();
}

void Scheduler::Reap() {
  if (!_dirty) return;
  // Cleared before the walk so that a running entry can set it again for a later Reap.
  _dirty = false;
  std::erase_if(_routines, [this](const std::unique_ptr<Entry>& e) {
    if (e->running) {
      _dirty = true;  // reap it once it has suspended
      return false;
    }
    if (e->stopped || !e->owner) {
      e->handle.destroy();
      return true;
    }
    return false;
  });
}

// Component conveniences live here so the scene layer needs no routine headers.
RoutineHandle Component::StartRoutine(Routine&& routine) {
  return GetEngine().routines.Start(*this, std::move(routine));
}
void Component::StopRoutine(const RoutineHandle& handle) { GetEngine().routines.Stop(handle); }
void Component::StopAllRoutines() { GetEngine().routines.StopAll(*this); }
void Component::Invoke(std::string_view name, float seconds) {
  GetEngine().routines.Invoke(*this, std::string(name), seconds);
}
void Component::CancelInvoke(std::string_view name) {
  const std::string n(name);
  GetEngine().routines.CancelInvoke(*this, &n);
}
void Component::CancelInvoke() { GetEngine().routines.CancelInvoke(*this, nullptr); }

}  // namespace sky

#pragma once
// Runs waiting routines and delayed calls in game time, at step 7 of the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/routine/Routine.h"

namespace sky {

class Component;
class Time;

class Scheduler {
 public:
  explicit Scheduler(const Time& time) : _time(time) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  RoutineHandle Start(Component& owner, Routine&& routine);
  void Stop(RoutineHandle handle);
  void StopAll(const Component& owner);
  bool IsRunning(RoutineHandle handle) const;

  /// Calls `owner`'s operation `name` once `seconds` of game time have passed.
  void Invoke(Component& owner, const std::string& name, float seconds);
  void CancelInvoke(const Component& owner, const std::string* name);

  /// Step 7: resumes routines and fires delayed calls that are due.
  void Tick();

  std::size_t RoutineCount() const { return _routines.size(); }

 private:
  struct Entry {
    std::uint64_t id;
    Routine::Handle handle;
    Ref<Component> owner;
    const Component* ownerRaw;
    bool stopped = false;
    bool running = false;
  };
  struct Delayed {
    Ref<Component> owner;
    const Component* ownerRaw;
    std::string name;
    double deadline;
    std::int64_t frame;
    bool cancelled = false;
  };
  bool Due(const Routine::promise_type& p) const;
  void Resume(Entry& e);
  void Reap();

  const Time& _time;
  std::vector<std::unique_ptr<Entry>> _routines;
  std::vector<Delayed> _delayed;
  std::uint64_t _nextId = 1;
  int _ticking = 0;
  bool _dirty = false;  // some entry has ended and waits to be reaped
};

}  // namespace sky

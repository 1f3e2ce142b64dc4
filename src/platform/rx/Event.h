#pragma once
// A component's list of handlers, raised by the component itself: every live handler is called,
// in the order added, each time the event is raised. Unlike a stream's subscribers, handlers
// usually stay once added: Add keeps one for the life of the event, or until a given owner (a
// node or a component) is destroyed; Subscribe hands back a subscription for the rare handler
// that leaves earlier.
#include <cstddef>
#include <functional>
#include <utility>

#include "platform/rx/Observable.h"

namespace sky {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  /// Starts with one handler (lists that begin with one that does nothing).
  explicit Event(Handler first) { Add(std::move(first)); }
  // Copies would share handler slots with the original.
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  /// Adds a handler that stays as long as the event.
  void Add(Handler handler) { _handlers.Add(std::move(handler)); }
  /// Adds a handler that ends the moment `owner` is destroyed; a destroyed owner adds nothing.
  void Add(const Object& owner, Handler handler) {
    if (!owner.IsAlive()) return;
    _handlers.Add(std::move(handler))->owner = owner.Life();
  }
  /// Adds a handler that ends with the returned subscription.
  [[nodiscard]] Subscription Subscribe(Handler handler) { return Subscription(_handlers.Add(std::move(handler))); }

  /// Calls every live handler added before this call began; one added meanwhile hears the next.
  void Invoke(Args... args) { _handlers.Call(args...); }
  /// As Invoke, but asks `keepGoing()` before each handler and stops once it answers false (a
  /// handler destroyed the raiser, or the value it passes on).
  template <class Guard>
  void InvokeWhile(Guard&& keepGoing, Args... args) {
    _handlers.CallWhile(std::forward<Guard>(keepGoing), args...);
  }

  /// Ends every handler; those still due in a call under way are skipped.
  void Clear() { _handlers.Clear(); }
  /// Handlers that can still be called.
  std::size_t Count() const { return _handlers.LiveCount(); }

 private:
  detail::HandlerList<Args...> _handlers;
};

}  // namespace sky

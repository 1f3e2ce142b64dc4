#pragma once
// Read-only view of an event stream: subscribers can listen, only the owner can publish.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rx/Subscription.h"

namespace sky {

/// The payload of streams that carry no value.
struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class T>
class Observable {
 public:
  using Handler = std::function<void(const T&)>;
  virtual ~Observable() = default;
  /// Adds a handler; it is called on the main thread for every value published until the returned
  /// subscription ends. Dropping the result ends it at once, hence [[nodiscard]].
  [[nodiscard]] virtual Subscription Subscribe(Handler handler) = 0;
};

namespace detail {

template <class... Args>
struct HandlerSlot : SubscriptionSlot {
  std::function<void(Args...)> fn;
};

/// Handlers in the order added. Safe against handlers that add, dispose or raise again while a
/// call is being delivered.
template <class... Args>
class HandlerList {
 public:
  std::shared_ptr<HandlerSlot<Args...>> Add(std::function<void(Args...)> fn) {
    auto slot = std::make_shared<HandlerSlot<Args...>>();
    slot->fn = std::move(fn);
    if (_depth == 0) Compact();
    _slots.push_back(slot);
    return slot;
  }

  /// Calls every live handler added before the call began.
  void Call(Args... args) {
    CallWhile([] { return true; }, args...);
  }
  /// As Call, but checks `keepGoing()` before each handler and stops once it answers false.
  template <class Guard>
  void CallWhile(Guard&& keepGoing, Args... args) {
    ++_depth;
    const std::size_t n = _slots.size();
    for (std::size_t i = 0; i < n && keepGoing(); ++i) {
      std::shared_ptr<HandlerSlot<Args...>> slot = _slots[i];  // a handler may grow the list
      if (slot->Live() && slot->fn) slot->fn(args...);
    }
    if (--_depth == 0) Compact();
  }

  /// Ends every handler; those of a call under way are skipped from here on.
  void Clear() {
    for (auto& s : _slots) s->active = false;
    if (_depth == 0) _slots.clear();
  }

  std::size_t LiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(_slots.begin(), _slots.end(), [](const auto& s) { return s->Live(); }));
  }

 private:
  void Compact() {
    std::erase_if(_slots, [](const auto& s) { return !s->Live(); });
  }
  std::vector<std::shared_ptr<HandlerSlot<Args...>>> _slots;
  int _depth = 0;
};

}  // namespace detail
}  // namespace sky

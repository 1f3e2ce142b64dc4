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

template <class T>
struct HandlerSlot : SubscriptionSlot {
  std::function<void(const T&)> fn;
};

/// Subscribers in subscription order. Safe against handlers that subscribe, dispose or publish
/// again while a value is being delivered.
template <class T>
class HandlerList {
 public:
  std::shared_ptr<HandlerSlot<T>> Add(std::function<void(const T&)> fn) {
    auto slot = std::make_shared<HandlerSlot<T>>();
    slot->fn = std::move(fn);
    if (_depth == 0) Compact();
    _slots.push_back(slot);
    return slot;
  }

  /// Calls every live handler subscribed before the call began.
  void Call(const T& value) {
    ++_depth;
    const std::size_t n = _slots.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::shared_ptr<HandlerSlot<T>> slot = _slots[i];  // a handler may grow the list
      if (slot->Live()) slot->fn(value);
    }
    if (--_depth == 0) Compact();
  }

  std::size_t LiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(_slots.begin(), _slots.end(), [](const auto& s) { return s->Live(); }));
  }

 private:
  void Compact() {
    std::erase_if(_slots, [](const auto& s) { return !s->Live(); });
  }
  std::vector<std::shared_ptr<HandlerSlot<T>>> _slots;
  int _depth = 0;
};

}  // namespace detail
}  // namespace sky

#pragma once
// A subscription to an event stream. It ends when the handle is disposed or destroyed, or, once
// handed to an engine object with AddTo, when that object is destroyed.
#include <memory>

#include "platform/core/Object.h"

namespace sky {

namespace detail {
/// Shared between a stream and the handle of one of its subscribers.
struct SubscriptionSlot {
  bool active = true;
  /// Set by AddTo: the subscription ends the moment this object is destroyed.
  std::shared_ptr<Lifeline> owner;
  bool Live() const { return active && (!owner || owner->alive); }
};
}  // namespace detail

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::shared_ptr<detail::SubscriptionSlot> slot) : _slot(std::move(slot)) {}
  ~Subscription() { Dispose(); }
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Dispose();
      _slot = std::move(other._slot);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  /// Ends the subscription: its handler is never called again. Harmless when called twice.
  void Dispose() {
    if (_slot) _slot->active = false;
    _slot.reset();
  }
  /// True while the handler can still be called.
  bool Active() const { return _slot && _slot->Live(); }

  /// Ties the subscription to `owner` (a node or a component): it lives on after this handle is
  /// gone and ends when `owner` is destroyed. A destroyed owner ends it at once.
  void AddTo(const Object& owner) && {
    if (!_slot) return;
    if (!owner.IsAlive()) {
      Dispose();
      return;
    }
    _slot->owner = owner.Life();
    _slot.reset();
  }

 private:
  std::shared_ptr<detail::SubscriptionSlot> _slot;
};

}  // namespace sky

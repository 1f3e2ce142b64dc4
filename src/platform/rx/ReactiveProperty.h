#pragma once
// A value that tells its subscribers when it changes: setting a different value stores it and
// calls every subscriber with it; setting an equal value does nothing; a new subscriber is called
// with the current value at once.
#include "platform/rx/Observable.h"

namespace sky {

template <class T>
class ReactiveProperty : public Observable<T> {
 public:
  using typename Observable<T>::Handler;

  explicit ReactiveProperty(T initial = T{}) : _value(std::move(initial)) {}

  const T& Value() const { return _value; }
  void SetValue(const T& value) {
    if (_value == value) return;
    _value = value;
    // Handlers get a copy: one of them may set the value again before the others have run.
    const T delivered = _value;
    _handlers.Call(delivered);
  }

  [[nodiscard]] Subscription Subscribe(Handler handler) override {
    auto slot = _handlers.Add(std::move(handler));
    const T current = _value;
    slot->fn(current);
    return Subscription(std::move(slot));
  }
  /// The value seen as a stream: the current value at once, then each change.
  Observable<T>& AsObservable() { return *this; }
  std::size_t SubscriberCount() const { return _handlers.LiveCount(); }

 private:
  T _value;
  detail::HandlerList<const T&> _handlers;
};

using IntReactiveProperty = ReactiveProperty<int>;

}  // namespace sky

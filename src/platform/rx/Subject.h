#pragma once
// An event stream: Publish delivers a value to every current subscriber, in subscription order.
#include "platform/rx/Observable.h"

namespace sky {

template <class T>
class Subject : public Observable<T> {
 public:
  using typename Observable<T>::Handler;

  [[nodiscard]] Subscription Subscribe(Handler handler) override {
    return Subscription(_handlers.Add(std::move(handler)));
  }
  /// Subscribers added by a handler during this call first hear the next value.
  void Publish(const T& value) { _handlers.Call(value); }
  /// The stream as subscribers should see it.
  Observable<T>& AsObservable() { return *this; }
  std::size_t SubscriberCount() const { return _handlers.LiveCount(); }

 private:
  detail::HandlerList<const T&> _handlers;
};

}  // namespace sky

/*
 * Swapping the batch out under the lock lets callbacks run unlocked, so one that calls Post
 * neither deadlocks nor disturbs the loop.
 */
#include "platform/core/DispatchQueue.h"

namespace sky {

void DispatchQueue::Post(std::function<void()> fn) {
  std::lock_guard lock(_mutex);
  _pending.push_back(std::move(fn));
}

void DispatchQueue::Drain() {
  {
    std::lock_guard lock(_mutex);
    _running.swap(_pending);
  }
  for (auto& fn : _running) fn();
  _running.clear();
}

bool DispatchQueue::Empty() const {
  std::lock_guard lock(_mutex);
  return _pending.empty();
}

}  // namespace sky

#pragma once
// Callbacks posted from any thread, run on the main thread when the frame drains the queue.
#include <functional>
#include <mutex>
#include <vector>

namespace sky {

class DispatchQueue {
 public:
  /// Thread-safe.
  void Post(std::function<void()> fn);
  /// Runs everything posted before this call, in order. Main thread only.
  void Drain();
  bool Empty() const;

 private:
  mutable std::mutex _mutex;
  std::vector<std::function<void()>> _pending;
  std::vector<std::function<void()>> _running;
};

}  // namespace sky

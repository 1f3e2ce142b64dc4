#pragma once
// dynamic_cast for components, learnt once for each concrete type. A dynamic_cast walks the class
// tree and compares type names every time, and lookups of components by type run many times a
// frame. For one concrete type the answer is always the same: no, or the same offset from the
// component to the part of it that is a T, as an object's layout follows from its type alone.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <typeinfo>

#include "platform/scene/Component.h"

namespace sky {
namespace detail {

template <class T>
class CastMemo {
 public:
  static T* Cast(Component* c) {
    const std::type_info* type = &typeid(*c);
    const std::size_t n = _count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i) {
      const Entry& e = _entries[i];
      if (e.type != type) continue;
      return e.castable ? reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset) : nullptr;
    }
    T* t = dynamic_cast<T*>(c);
    Learn(type, c, t);
    return t;
  }

 private:
  struct Entry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool castable = false;
  };

  static void Learn(const std::type_info* type, Component* c, T* t) {
    const std::lock_guard<std::mutex> lock(_mutex);
    const std::size_t n = _count.load(std::memory_order_relaxed);
    // Full: further types are cast the slow way. (A type's info may come twice, once per
    // shared library that has it; each copy gives the right answer.)
    if (n == kSize) return;
    for (std::size_t i = 0; i < n; ++i)
      if (_entries[i].type == type) return;  // learnt meanwhile on another thread
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    _entries[n] = {type, t ? reinterpret_cast<Byte*>(t) - reinterpret_cast<Byte*>(c) : 0, t != nullptr};
    _count.store(n + 1, std::memory_order_release);
  }

  static constexpr std::size_t kSize = 32;
  static inline std::array<Entry, kSize> _entries{};
  static inline std::atomic<std::size_t> _count{0};
  static inline std::mutex _mutex;
};

}  // namespace detail

/// dynamic_cast<T*>(component), without the walk of the class tree after the first time.
template <class T>
T* ComponentCast(Component* c) {
  if constexpr (std::is_base_of_v<std::remove_cv_t<T>, Component>) {
    return c;
  } else {
    return detail::CastMemo<T>::Cast(c);
  }
}

}  // namespace sky

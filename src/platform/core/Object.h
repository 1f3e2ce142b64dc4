#pragma once
// Lifetime of engine objects and the weak handles that everything but the owner holds.
#include <cassert>
#include <memory>

namespace sky {

/// Shared between an object and every Ref to it; `alive` drops when the object is destroyed.
struct Lifeline {
  bool alive = true;
};

class Object {
 public:
  Object() : _life(std::make_shared<Lifeline>()) {}
  virtual ~Object() { _life->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// False from the moment the object is destroyed, even before its memory is freed.
  bool IsAlive() const { return _alive; }
  const std::shared_ptr<Lifeline>& Life() const { return _life; }

 protected:
  void MarkDestroyed() {
    _alive = false;
    _life->alive = false;
  }

 private:
  std::shared_ptr<Lifeline> _life;
  // The same as `_life->alive` for the object itself, which asks every step of every frame: one
  // memory read fewer than through the shared block.
  bool _alive = true;
};

/// A weak handle: reads as absent once its target is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : _ptr(target), _life(target ? target->Life() : nullptr) {}
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : _ptr(other.Get()), _life(other.Get() ? other.Get()->Life() : nullptr) {}

  /// The target, or nullptr if there is none or it was destroyed.
  T* Get() const { return (_life && _life->alive) ? _ptr : nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "Ref: target absent or destroyed");
    return p;
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* o) const { return Get() == o; }
  void Reset() {
    _ptr = nullptr;
    _life.reset();
  }
  /// The target pointer even if destroyed (identity comparisons only; never dereference).
  const T* Raw() const { return _ptr; }

 private:
  T* _ptr = nullptr;
  std::shared_ptr<Lifeline> _life;
};

}  // namespace sky

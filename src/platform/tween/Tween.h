#pragma once
// One animated property: where it goes, over how long, with which easing. A tween does nothing
// until it is put in a Sequence; it reads its start value when its turn in the sequence comes.
//
//   Sequence seq = Sequence::Create(engine);
//   seq.Append(Tween::LocalRotate(node, {45, 0, 0}, 0.3f).SetEase(Ease::OutCubic))
//      .Append(Tween::LocalRotate(node, {0, 0, 0}, 0.6f).SetEase(Ease::InOutCubic));
#include <functional>
#include <memory>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Ease.h"

namespace sky {

class Node;

class Tween {
 public:
  /// Turns `node`'s local rotation to the Euler angles `euler` (degrees) by the shortest way.
  static Tween LocalRotate(Node& node, const Vec3& euler, float duration);
  /// Moves a colour, read through `get` at the start and written through `set`, to `to`.
  static Tween ColorTo(std::function<Color()> get, std::function<void(Color)> set, const Color& to, float duration);
  /// Moves a number, read through `get` at the start and written through `set`, to `to`.
  static Tween FloatTo(std::function<float()> get, std::function<void(float)> set, float to, float duration);
  /// A UI element's horizontal anchored position (a FloatTo, unsnapped).
  static Tween AnchorPosX(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
    return FloatTo(std::move(get), std::move(set), to, duration);
  }

  Tween& SetEase(Ease ease) {
    _ease = ease;
    return *this;
  }
  /// Stops writing once `owner` is destroyed (for setters that reach into a component).
  Tween& SetLink(const Object& owner) {
    _link = owner.Life();
    return *this;
  }
  float Duration() const { return _duration; }
  Ease GetEase() const { return _ease; }

 private:
  friend class Sequence;
  Tween(float duration, std::function<void()> begin, std::function<void(float)> apply)
      : _duration(duration < 0 ? 0 : duration), _begin(std::move(begin)), _apply(std::move(apply)) {}

  float _duration = 0;
  Ease _ease = kDefaultEase;
  std::shared_ptr<Lifeline> _link;
  /// Reads the start value.
  std::function<void()> _begin;
  /// Writes the value at eased progress e (exactly the end value at 1).
  std::function<void(float)> _apply;
};

}  // namespace sky

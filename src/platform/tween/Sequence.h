#pragma once
// Tween sequences, run by the engine's tween step in game time (a time scale of 0 holds them).
// A Sequence value is a handle: copies share one sequence, and an empty handle is harmless to
// use (it is never playing; Complete and Kill do nothing).
#include <functional>
#include <memory>
#include <vector>

#include "platform/tween/Tween.h"

namespace sky {

class Engine;

class Sequence {
 public:
  /// No sequence.
  Sequence() = default;
  /// A new, empty sequence of `engine`; it starts at the next tween step, which is in this
  /// frame when created before the tweens run.
  static Sequence Create(Engine& engine);
  /// A sequence holding just `tween`.
  static Sequence Play(Engine& engine, Tween tween);

  /// Adds `tween` after everything added so far.
  Sequence& Append(Tween tween);
  /// Adds `tween` to run together with the last appended one, from the same start.
  Sequence& Join(Tween tween);
  /// Adds a pause after everything added so far.
  Sequence& AppendInterval(float seconds);
  /// Called once when the sequence reaches its end (by time or by Complete), not when killed.
  Sequence& OnComplete(std::function<void()> fn);

  /// Jumps to the end state at once: every tween not yet finished writes its end value.
  void Complete();
  /// Stops where it is: nothing more is written.
  void Kill();
  void Stop() { Kill(); }

  /// Created and neither finished, completed nor killed.
  bool IsPlaying() const;
  bool IsComplete() const;
  /// Seconds from the first start to the last end.
  float Duration() const;
  /// Seconds the sequence has run.
  float Elapsed() const;
  explicit operator bool() const { return _data != nullptr; }
  bool operator==(const Sequence& o) const { return _data == o._data; }

  struct Data;
  /// The tween service's step (seconds of game time); false once the sequence is over.
  static bool Advance(Data& data, float dt);

 private:
  explicit Sequence(std::shared_ptr<Data> data) : _data(std::move(data)) {}
  std::shared_ptr<Data> _data;
  friend class TweenSystem;
};

}  // namespace sky

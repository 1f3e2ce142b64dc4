#pragma once
// Carries one pole along the rail segments of one block, leg by leg, at a settable speed. A pole
// above the line of a segment drops onto it under its own fall acceleration; along the line it
// always advances at the current speed. The end callback runs once, in the frame after the last
// leg is done; Stop ends a run without it.
#include <functional>
#include <vector>

#include "level/RailsObject.h"
#include "platform/routine/Routine.h"
#include "platform/scene/ComponentRegistry.h"
#include "player/MoveType.h"
#include "player/Poll.h"

namespace sky {

class PollMover : public Component {
 public:
  /// Fall acceleration of the pole, distance per second squared.
  static constexpr float _fallA = -4.8f;

  /// The running routine's variables as of its last step (for inspection by tests and tools).
  struct RunState {
    float time = 0;
    int railIdx = 0;
    float fallSpeed = 0;
    MoveType type_ = MoveType::Stop;
    float timeToNext = 0;
  };

  static void Describe(TypeBuilder<PollMover>& t);
  void Start() override;

  /// Starts carrying `poll`'s Body along `rails` (at least one segment), ending with `onEnd`.
  /// A run still going on this mover is stopped first: one mover drives one pole at a time.
  void StartRunning(Poll& poll, const std::vector<Ref<RailsObject>>& rails, std::function<void()> onEnd);
  /// Stops the run started last, without its end callback. Harmless when nothing runs.
  void Stop();
  void ResetSpeed() { _speed = _speedDefault; }
  void SetSpeed(float speed) { _speed = speed; }
  float Speed() const { return _speed; }

  bool IsRunning() const;
  const RunState& State() const { return _state; }

  // Authored fields (scene data).
  float _speedDefault = 12;
  float _fallSpeed = 1;

  // Run-time state.
  RoutineHandle _cor;
  float _speed = 12;

 private:
  Routine Running(Ref<Poll> poll, std::vector<Ref<RailsObject>> rails, std::function<void()> onEnd);

  RunState _state;
};

}  // namespace sky

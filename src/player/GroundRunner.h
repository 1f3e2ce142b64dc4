#pragma once
// Carries the group as a tower over the rooftop segments of one block: it jumps down from the
// pole, falls from roof to roof under gravity and runs along each roof with its bottom human on
// the roof line. Only world y and z are moved; x belongs to steering. The end callback runs once,
// in the frame after the last roof is done; Stop ends a run without it.
#include <functional>
#include <vector>

#include "level/BuildingObject.h"
#include "platform/routine/Routine.h"
#include "platform/scene/ComponentRegistry.h"
#include "player/MoveType.h"
#include "player/PlayerGroup.h"

namespace sky {

class GroundRunner : public Component {
 public:
  /// Fall acceleration of the tower, distance per second squared.
  static constexpr float _fallA = -9.8f;
  /// Vertical speed with which the tower leaves the pole (downwards).
  static constexpr float kJumpFallSpeed = -1.0f;
  /// A falling tower this close above the roof line has landed. Re-laying a swaying tower (every
  /// fall and landing lays the formation out again) shifts its bottom by a few millimetres; without
  /// this margin a step onto a level roof would turn into a fall of that height.
  static constexpr float kLandTolerance = 0.005f;
  /// The take-on motion starts when a descending tower is this many seconds (at its current
  /// vertical speed) above the roof line.
  static constexpr float kTakeOnLead = 0.25f;

  /// The running routine's variables as of its last step (for inspection by tests and tools).
  struct RunState {
    float time = 0;
    int buildingIdx = 0;
    float fallSpeed = 0;
    MoveType type_ = MoveType::Stop;
    float timeToNext = 0;
    int humCnt = 0;
  };

  static void Describe(TypeBuilder<GroundRunner>& t);

  /// Starts carrying `playerGroup` over `buildings` (at least one segment), ending with `onEnd`.
  /// A run still going on this runner is stopped first.
  void StartRunning(PlayerGroup& playerGroup, const std::vector<Ref<BuildingObject>>& buildings,
                    std::function<void()> onEnd);
  /// Stops the run started last, without its end callback. Harmless when nothing runs.
  void Stop();
  float Speed() const { return _speed; }

  bool IsRunning() const;
  const RunState& State() const { return _state; }

  // Authored fields (scene data).
  float _runSpeed = 4;
  float _jumpSpeed = 8;
  float _fallSpeed = 1;

  // Run-time state.
  RoutineHandle _cor;
  float _speed = 4;

 private:
  Routine Running(Ref<PlayerGroup> group, std::vector<Ref<BuildingObject>> buildings, std::function<void()> onEnd);

  /// Set when the take-on motion has been requested in the current fall.
  bool _isTakingOn = false;
  RunState _state;
};

}  // namespace sky

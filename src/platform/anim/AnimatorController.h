#pragma once
// Animation states and the built-in state sets. A state is a procedural clip: a few key poses of
// the humanoid rig, played as a smooth (Catmull-Rom) curve through them, and optionally a root
// curve that moves the whole figure (the back flip).
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/HumanRig.h"

namespace sky {

/// The root's displacement from the state's start at `fraction` (0..1) of the state's length.
struct RootSample {
  Vec3 position{0};
  Quat rotation = kIdentity;
};
using RootCurve = RootSample (*)(float fraction);

struct AnimState {
  std::string name;
  /// Seconds; always > 0.
  float length = 1;
  bool loop = true;
  /// Key times as fractions of the length, ascending, the first 0. A loop wraps from the last
  /// key back to the first; a clip that does not loop holds its last key.
  std::vector<float> keyTimes;
  std::vector<Pose> keys;
  /// Root motion, or null for a state that stays in place.
  RootCurve root = nullptr;

  /// Where a clock of `time` seconds into the state stands, as a fraction of one cycle (0..1).
  float Fraction(float time) const;
  /// The pose at `time` seconds into the state.
  void Sample(float time, Pose& out) const;
  /// The root at `time` seconds into the state (identity without root motion).
  RootSample RootAt(float time) const;
};

/// A named set of states: what an animator's `_controller` field selects.
struct AnimatorController {
  std::string name;
  std::vector<AnimState> states;
  /// The state an animator starts in.
  int defaultState = 0;
  /// False for sets that only keep state for other components (the chest): no figure to draw.
  bool humanoid = true;

  /// Index of the state called `state`, or -1.
  int Find(std::string_view state) const;
};

namespace AnimControllers {
/// The built-in set called `name` ("Human", "Enemy", "Chest"), or nullptr.
const AnimatorController* Find(std::string_view name);
/// Names of the built-in sets, joined by ", " (for error messages).
std::string Names();
}  // namespace AnimControllers

// State names of the human and the enemy.
namespace HumanStates {
inline constexpr std::string_view HANG_IDLE_MOVER = "HANG_IDLE_MOVER";
inline constexpr std::string_view HANG_IDLE = "HANG_IDLE";
inline constexpr std::string_view MOVE_LEFT = "MOVE_LEFT";
inline constexpr std::string_view MOVE_RIGHT = "MOVE_RIGHT";
inline constexpr std::string_view FALL = "FALL";
inline constexpr std::string_view RUN = "RUN";
inline constexpr std::string_view TAKE_ON = "TAKE_ON";
inline constexpr std::string_view WOB = "WOB";
inline constexpr std::string_view FLIP = "FLIP";
inline constexpr std::string_view DANCE = "DANCE";
}  // namespace HumanStates
namespace EnemyStates {
inline constexpr std::string_view ENEMY_IDLE = "ENEMY_IDLE";
inline constexpr std::string_view ENEMY_CATCH = "ENEMY_CATCH";
}  // namespace EnemyStates

}  // namespace sky

#pragma once
// Animation states and the registry of state sets. A state is a procedural clip: a few key poses of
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
/// Builds and adds the set that `build` makes, under the name it gives; the game registers its
/// figures' sets at start, before any worker thread looks one up (the same `build` twice adds
/// it once).
void Register(AnimatorController (*build)());
/// The registered set called `name`, or nullptr.
const AnimatorController* Find(std::string_view name);
/// Names of the registered sets in the order they were registered, joined by ", " (for error
/// messages).
std::string Names();
}  // namespace AnimControllers

}  // namespace sky

#pragma once
// Analytic two-bone IK (shoulder-elbow-wrist, hip-knee-ankle), weighted, in any one frame.
#include "platform/core/Math.h"

namespace sky {

/// The three joints of a limb: root (shoulder, hip), middle (elbow, knee), end (wrist, ankle),
/// each with its position and rotation in a common frame.
struct TwoBoneChain {
  Vec3 root, mid, end;
  Quat rootRotation, midRotation, endRotation;
  /// Lengths root-mid and mid-end when known (a rig's constants); 0 measures them.
  float upperLength = 0, lowerLength = 0;
};

struct TwoBoneGoal {
  /// Where the end joint should go; with weight w it goes w of the way from where it is.
  Vec3 position{0};
  float positionWeight = 0;
  /// Rotation of the end bone; blended in from its current rotation by the weight (normalised
  /// linear blend: exact at 0, 0.5 and 1, within a degree of a slerp up to 90 degrees apart).
  Quat rotation = kIdentity;
  float rotationWeight = 0;
  /// A point the middle joint bends towards; blended with the current bend by the weight.
  Vec3 hint{0};
  float hintWeight = 0;
  /// Bend direction used when the limb is straight and no hint is given.
  Vec3 defaultBend{0, 0, 1};
};

/// Moves the chain so its end reaches the weighted goal: exactly when the goal is within reach,
/// fully extended and pointing at it when it is not. Bone lengths are kept; rotations follow
/// the joints, so a bone drawn along its rotation stays attached.
void SolveTwoBone(TwoBoneChain& chain, const TwoBoneGoal& goal);

}  // namespace sky

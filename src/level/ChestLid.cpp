/*
 * Turns a lid each frame towards the pose its chest's animator state calls for, at a limited
 * speed. Awake records the shut pose, from which Update derives both targets.
 */
#include "level/ChestLid.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/Animator.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void ChestLid::Describe(TypeBuilder<ChestLid>& t) {
  t.Field("_chest", &ChestLid::_chest)
      .Field("_openEuler", &ChestLid::_openEuler)
      .Field("_swingSpeed", &ChestLid::_swingSpeed, Range(-100000, 100000));
}

void ChestLid::Awake() { _shut = GetNode().LocalRotation(); }

void ChestLid::Update() {
  if (!_chest) return;
  const bool open = _chest->CurrentStateName() == "Open";
  const Quat target = open ? _shut * EulerToQuat(_openEuler) : _shut;
  const Quat current = GetNode().LocalRotation();
  const Quat delta = glm::inverse(current) * target;
  // A quaternion and its negative are the same turn, so fabs measures the shorter way; min keeps
  // rounding above 1 from giving acos a NaN.
  const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::fabs(delta.w))));
  if (angle < 1e-3f) return;
  const float step = _swingSpeed * GetEngine().time.DeltaTime();
  // With 110 degrees left, a 0.1 s frame at 360 degrees per second covers 36, a fraction of 0.33;
  // the cap at 1 prevents overshoot.
  GetNode().SetLocalRotation(glm::slerp(current, target, std::min(1.0f, step / angle)));
}

}  // namespace sky

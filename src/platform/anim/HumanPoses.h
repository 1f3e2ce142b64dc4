#pragma once
// The authored state sets (internal to the animation folder).
#include "platform/anim/AnimatorController.h"

namespace sky {
/// "Human": the ten states of a human figure.
AnimatorController BuildHumanController();
/// "Enemy": idle and catch.
AnimatorController BuildEnemyController();
}  // namespace sky

#pragma once
// The figures' state sets: the human, the enemy and the chest, registered with the animation
// engine by RegisterPlayerComponents.
#include "platform/anim/AnimatorController.h"

namespace sky {
/// "Human": the ten states of a human figure.
AnimatorController BuildHumanController();
/// "Enemy": idle and catch.
AnimatorController BuildEnemyController();
/// "Chest": "Close" (the default) and "Open"; the rig stays in its bind pose, a prop reads the
/// current state.
AnimatorController BuildChestController();
}  // namespace sky

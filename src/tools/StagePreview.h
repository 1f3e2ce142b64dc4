#pragma once
// `skychain preview --stage N FILE`: a stage of the game scene seen from above and to the side,
// for level designers and the README's contact sheet. A level is far longer than it is wide, so
// the square shows it in strips, its start at the top left and its staircase at the bottom right.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace sky {

class Engine;

/// What the strips of a stage preview look at.
struct StagePreviewPlan {
  static constexpr int kBands = 4;
  /// (z, y) of the ends of the level's blocks, staircase included, by z.
  std::vector<Vec2> track;
};

/// Builds stage `stage` in the game scene of `engine` (whose data dir and configuration are set)
/// as a returning player who has cleared that many levels meets it, and hides the interface.
/// False with a one-line reason when the scene or the stage is missing.
bool PrepareStagePreview(Engine& engine, int stage, StagePreviewPlan& plan, std::string& error);

/// Puts the main camera above and to the side of the `band`th of `bands` equal lengths of the
/// track, that length across a strip as wide as the square and a `bands`th of it tall.
void AimStagePreview(Engine& engine, const StagePreviewPlan& plan, int band, int bands = StagePreviewPlan::kBands);

}  // namespace sky

#pragma once
// `skychain preview --stage N FILE`: a stage of the game scene seen from above, for level
// designers and the README's contact sheet.
#include <string>

namespace sky {

class Engine;

/// Builds stage `stage` in the game scene of `engine` (whose data dir and configuration are set)
/// as a returning player who has cleared that many levels meets it, hides the interface and puts
/// a camera above and to the side of the middle of the level, the whole track across the picture. False with a one-line
/// reason when the scene or the stage is missing.
bool PrepareStagePreview(Engine& engine, int stage, std::string& error);

}  // namespace sky

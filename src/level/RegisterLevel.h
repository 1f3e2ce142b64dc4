#pragma once

namespace sky {

/// Registers the level components (stage definitions, blocks, the stage creator, waiting humans)
/// and their enums.
void RegisterLevelComponents();

}  // namespace sky

#pragma once

namespace sky {
/// Registers the pole, the movers, steering and their enums.
void RegisterMoverComponents();
}  // namespace sky

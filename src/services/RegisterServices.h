#pragma once

namespace sky {

/// Registers the wallet, progress, settings and haptics components.
void RegisterServiceComponents();

}  // namespace sky

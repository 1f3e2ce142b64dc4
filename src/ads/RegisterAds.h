#pragma once

namespace sky {

/// Registers the ad and analytics components with the component registry.
void RegisterAdComponents();

}  // namespace sky

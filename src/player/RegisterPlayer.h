#pragma once

namespace sky {

/// Registers the humans, the group, the hazards and pickups, and their enums (idempotent).
void RegisterPlayerComponents();

}  // namespace sky

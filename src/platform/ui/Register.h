#pragma once
// Registers the user interface's component types.

namespace sky {
void RegisterUiComponents();
}

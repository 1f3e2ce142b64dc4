#pragma once
// Every component type the data files may name, registered once at start-up.

namespace sky {
void RegisterGameComponents();
}

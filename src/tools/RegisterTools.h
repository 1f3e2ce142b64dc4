#pragma once

namespace sky {
/// The game's components and those of the tools' scenes (the animation test scene, the icon and
/// render test scenes' grips): what the command line, the tests and the benchmarks load.
void RegisterToolComponents();
}  // namespace sky

#pragma once
// The running engine's screen size in pixels (the window's drawable size in play mode, the
// virtual 1080x1920 screen in the sim).
#include "platform/scene/Engine.h"

namespace sky::Screen {
inline float Width() { return Engine::Current().screenSize.x; }
inline float Height() { return Engine::Current().screenSize.y; }
}  // namespace sky::Screen

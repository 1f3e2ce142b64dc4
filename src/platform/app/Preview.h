#pragma once
// A still of the current scene, square, drawn offscreen: the desktop icons are made with it.
#include <string>

#include "platform/scene/Engine.h"

namespace sky {

/// Draws `engine`'s scene once at `size`x`size` pixels and writes a PNG. It renders at four
/// times the size and averages each 4x4 block, so small icons keep smooth edges. Needs no
/// display (SDL's offscreen driver); false with a one-line reason in `error`.
bool WritePreview(Engine& engine, int size, const std::string& path, std::string& error);

}  // namespace sky

#pragma once
// A still of the current scene, square, drawn offscreen: the desktop icons are made with it, and
// the stage previews, whose square holds several strips of a long level one above the other.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"

namespace sky {

/// Draws `engine`'s scene once at `size`x`size` pixels and writes a PNG. It renders at four
/// times the size and averages each 4x4 block, so small icons keep smooth edges. Needs no
/// display (SDL's offscreen driver); false with a one-line reason in `error`.
bool WritePreview(Engine& engine, int size, const std::string& path, std::string& error);
/// The same square in `bands` strips from top to bottom, each `size` wide and a `bands`th of it
/// tall; `aim(band)` runs before each strip is drawn, to move the camera.
bool WritePreview(Engine& engine, int size, const std::string& path, std::string& error, int bands,
                  const std::function<void(int band)>& aim);
/// The same square as RGBA pixels, bottom row first (as WritePng takes them), for a caller that
/// shows it itself (the browser's stage editor).
bool RenderPreview(Engine& engine, int size, std::vector<unsigned char>& rgba, std::string& error, int bands,
                   const std::function<void(int band)>& aim);

}  // namespace sky

/*
 * Draws the scene once into an offscreen window four times the wanted size, then averages the
 * pixels down and hands them to the PNG writer. The engine's screen size is switched to the large
 * size for the render and put back whether or not a renderer could be made. The window stays open
 * until the function returns, so it outlives the renderer.
 */
#include "platform/app/Preview.h"

#include "platform/app/Window.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"

namespace sky {

namespace {
constexpr int kSupersample = 4;
}

bool WritePreview(Engine& engine, int size, const std::string& path, std::string& error) {
  if (size < 1 || size > 1024) {
    error = "preview size " + std::to_string(size) + " is outside 1 to 1024";
    return false;
  }
  const int big = size * kSupersample;
  WindowOptions w;
  w.width = big;
  w.height = big;
  w.offscreen = true;
  w.resizable = false;
  w.samples = 0;
  std::unique_ptr<Window> window = Window::Open(w, error);
  if (!window) return false;
  const Vec2 screen = engine.screenSize;
  engine.screenSize = {static_cast<float>(big), static_cast<float>(big)};
  std::vector<unsigned char> pixels;
  {
    std::unique_ptr<Renderer> renderer = Renderer::Create(engine, error);
    if (!renderer) {
      engine.screenSize = screen;
      return false;
    }
    renderer->Render();
    pixels = renderer->ReadPixels();
  }  // the renderer goes while its context is current
  engine.screenSize = screen;

  std::vector<unsigned char> small(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int c = 0; c < 4; ++c) {
        // For size 2, `big` is 8, and output pixel (1, 0) sums columns 4 to 7 of rows 0 to 3.
        int sum = 0;
        for (int dy = 0; dy < kSupersample; ++dy)
          for (int dx = 0; dx < kSupersample; ++dx)
            sum += pixels[((static_cast<std::size_t>(y) * kSupersample + dy) * big + x * kSupersample + dx) * 4 + c];
        // Adding 8 before dividing by 16 rounds to nearest: a sum of 24 gives 2, not 1, and the
        // largest sum, 4080, still gives 255.
        small[(static_cast<std::size_t>(y) * size + x) * 4 + c] =
            static_cast<unsigned char>((sum + kSupersample * kSupersample / 2) / (kSupersample * kSupersample));
      }
  return WritePng(path, size, size, small, error);
}

}  // namespace sky

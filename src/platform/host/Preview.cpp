/*
 * Renders the engine's scene into a small square RGBA image and can save it as a PNG. The picture
 * is drawn at several times the output size in an offscreen window, strip by strip from the top,
 * then averaged down. While drawing, engine.screenSize holds the size of the current strip; the
 * caller's value is put back before returning.
 */
#include "platform/host/Preview.h"

#include <algorithm>

#include "platform/host/Window.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"
#include "platform/ui/Font.h"

namespace sky {

namespace {
constexpr int kSupersample = 4;
}

// One strip and an empty `aim`, which RenderPreview then does not call.
bool WritePreview(Engine& engine, int size, const std::string& path, std::string& error) {
  return WritePreview(engine, size, path, error, 1, {});
}

bool WritePreview(Engine& engine, int size, const std::string& path, std::string& error, int bands,
                  const std::function<void(int band)>& aim) {
  std::vector<unsigned char> small;
  return RenderPreview(engine, size, small, error, bands, aim) && WritePng(path, size, size, small, error);
}

bool RenderPreview(Engine& engine, int size, std::vector<unsigned char>& small, std::string& error, int bands,
                   const std::function<void(int band)>& aim) {
  if (size < 1 || size > 1024) {
    error = "preview size " + std::to_string(size) + " is outside 1 to 1024";
    return false;
  }
  // At most one strip per output row, so that no strip is empty.
  if (bands < 1 || bands > size) {
    error = "preview of " + std::to_string(bands) + " strips cannot fit " + std::to_string(size) + " pixels";
    return false;
  }
  const int big = size * kSupersample;
  Font::BakeDefaultAhead();
  std::unique_ptr<Window> window = Window::Open(WindowOptions::Offscreen(big, big), error);
  if (!window) return false;
  const Vec2 screen = engine.screenSize;
  engine.screenSize = {static_cast<float>(big), static_cast<float>(big)};
  std::vector<unsigned char> pixels(static_cast<std::size_t>(big) * big * 4);
  {
    std::unique_ptr<Renderer> renderer = Renderer::Create(engine, error);
    if (!renderer) {
      engine.screenSize = screen;
      return false;
    }
    // Dividing before scaling rounds to whole output rows: 10 pixels in 3 strips split at 0, 3, 6
    // and 10, which makes the strips 12, 12 and 16 rendered rows high.
    for (int band = 0; band < bands; ++band) {
      // Whole output rows per strip, so the averaging below never mixes two strips.
      const int top = band * size / bands * kSupersample, bottom = (band + 1) * size / bands * kSupersample;
      // Set before `aim` runs, so it can frame the strip by the strip's own shape.
      engine.screenSize = {static_cast<float>(big), static_cast<float>(bottom - top)};
      if (aim) aim(band);
      renderer->Render();
      const std::vector<unsigned char> strip = renderer->ReadPixels();
      // Rows run bottom first, in the strip and in the square alike.
      const std::size_t row = static_cast<std::size_t>(big) * 4;
      // Strip 0 is the top one, so it lands at the end of the buffer: with `big` 40 and `bottom`
      // 12 it starts at row 28.
      std::copy(strip.begin(), strip.end(), pixels.begin() + static_cast<std::ptrdiff_t>((big - bottom) * row));
    }
  }  // the renderer goes while its context is current
  engine.screenSize = screen;

  small.assign(static_cast<std::size_t>(size) * size * 4, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < kSupersample; ++dy)
          for (int dx = 0; dx < kSupersample; ++dx)
            sum += pixels[((static_cast<std::size_t>(y) * kSupersample + dy) * big + x * kSupersample + dx) * 4 + c];
        // Adding 8 before dividing by 16 rounds to nearest: a sum of 40 gives 3, and the largest
        // sum, 4080, gives 255.
        small[(static_cast<std::size_t>(y) * size + x) * 4 + c] =
            static_cast<unsigned char>((sum + kSupersample * kSupersample / 2) / (kSupersample * kSupersample));
      }
  return true;
}

}  // namespace sky

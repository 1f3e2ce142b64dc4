/* The floor of `skychain sim --frames 2 --screenshot 1:FILE`: a process that opens the same GL
 * context (OpenGL ES 3.0 through SDL, a hidden 1080x1920 window on the offscreen driver), clears
 * one frame, reads it back and writes it as a PNG with the encoder and settings the game uses.
 * Nothing else: no engine, no data, no scene.
 *
 *   screenshot_floor FILE.png [FRAME.rgba]
 *
 * With FRAME.rgba (1080x1920 RGBA, rows bottom to top, as GL reads them) it encodes that picture
 * after the read-back instead of the cleared one, so that the encoder gets the work the game's
 * frame gives it: a flat clear compresses far faster than a rendered frame. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "FloorContext.h"
#include "platform/render/PngEncode.h"

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  const double start = Now();
  if (argc < 2) {
    fprintf(stderr, "usage: screenshot_floor FILE.png [FRAME.rgba]\n");
    return 2;
  }
  const int width = kFloorWidth, height = kFloorHeight;
  SDL_Window* window;
  SDL_GLContext context;
  unsigned char* pixels = OpenClearAndRead("screenshot_floor", &window, &context);
  if (!pixels) return 1;
  if (argc > 2) {
    FILE* frame = fopen(argv[2], "rb");
    const size_t size = (size_t)width * height * 4;
    if (!frame || fread(pixels, 1, size, frame) != size) {
      fprintf(stderr, "screenshot_floor: cannot read %zu bytes of %s\n", size, argv[2]);
      return 1;
    }
    fclose(frame);
  }
  if (SkyWriteFramePng(argv[1], width, height, pixels) != 0) {
    fprintf(stderr, "screenshot_floor: cannot write %s\n", argv[1]);
    return 1;
  }
  printf("t=%.0f us\n", (Now() - start) * 1e3);
  free(pixels);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

/* The GL context the C floors open, as the game opens an offscreen one: OpenGL ES 3.0 through
 * SDL, a hidden 1080x1920 window on the offscreen driver, Mesa's software rasterizer on 4 threads
 * where there are more cores (a value the user set wins). */
#pragma once
#include <SDL.h>
#include <epoxy/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kFloorWidth = 1080, kFloorHeight = 1920 };

/* Opens the context, clears one frame and reads it back, as the game's first rendered frame does.
 * Returns the frame's RGBA pixels (to free), or NULL after saying why on stderr as `program`. */
static unsigned char* OpenClearAndRead(const char* program, SDL_Window** window, SDL_GLContext* context) {
  if (sysconf(_SC_NPROCESSORS_ONLN) > 4) setenv("LP_NUM_THREADS", "4", 0);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "%s: %s\n", program, SDL_GetError());
    return NULL;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  *window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kFloorWidth, kFloorHeight,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  *context = *window ? SDL_GL_CreateContext(*window) : NULL;
  if (!*context) {
    fprintf(stderr, "%s: %s\n", program, SDL_GetError());
    return NULL;
  }
  glViewport(0, 0, kFloorWidth, kFloorHeight);
  glClearColor(0.55f, 0.75f, 0.95f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  unsigned char* pixels = malloc((size_t)kFloorWidth * kFloorHeight * 4);
  if (!pixels) return NULL;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kFloorWidth, kFloorHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return pixels;
}

/* The floor of the rendered start: a C program that opens the GL context the game opens (OpenGL
 * ES 3.0 through SDL, a hidden 1080x1920 window on the offscreen driver), clears one frame and
 * reads it back, as the game's first rendered frame does, and nothing else.
 *
 * Prints "t=MICROS" (the monotonic clock, which is the C++ steady clock here) and the CPU time
 * it used, "cpu_us=MICROS", when done, so the bench that spawned it sees what the start took. */
#define _POSIX_C_SOURCE 200809L
#include <SDL.h>
#include <epoxy/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static long long NowMicros(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static int OpenAndClear(void) {
  const int width = 1080, height = 1920;
  /* The context as the game opens an offscreen one: SDL's offscreen driver, and Mesa's software
   * rasterizer on 4 threads where there are more cores (a value the user set wins). */
  if (sysconf(_SC_NPROCESSORS_ONLN) > 4) setenv("LP_NUM_THREADS", "4", 0);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "gl_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : NULL;
  if (!context) {
    fprintf(stderr, "gl_floor: %s\n", SDL_GetError());
    return 1;
  }
  glViewport(0, 0, width, height);
  glClearColor(0.55f, 0.75f, 0.95f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  unsigned char* pixels = malloc((size_t)width * height * 4);
  if (!pixels) return 1;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  free(pixels);
  return 0;
}

int main(void) {
  if (OpenAndClear() != 0) return 1;
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  printf("t=%lld cpu_us=%lld\n", NowMicros(),
         (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  fflush(stdout);
  /* As the game's children do: the figure ends at the mark, not at the teardown. */
  _Exit(0);
}

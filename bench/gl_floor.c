/* The floor of the rendered start: a C program that opens the GL context the game opens (OpenGL
 * ES 3.0 through SDL, a hidden 1080x1920 window on the offscreen driver), clears one frame and
 * reads it back, as the game's first rendered frame does, and nothing else.
 *
 * Prints "t=MICROS" (the monotonic clock, which is the C++ steady clock here) and the CPU time
 * it used, "cpu_us=MICROS", when done, so the bench that spawned it sees what the start took. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include "FloorContext.h"

static long long NowMicros(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

static int OpenAndClear(void) {
  SDL_Window* window;
  SDL_GLContext context;
  unsigned char* pixels = OpenClearAndRead("gl_floor", &window, &context);
  if (!pixels) return 1;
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

/* The floor of the headless start: a C program, linked with nothing but the C library, that
 * starts, prints "t=MICROS" (the monotonic clock, which is the C++ steady clock here) and the CPU
 * time it used, "cpu_us=MICROS", and exits. */
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>

int main(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  printf("t=%lld cpu_us=%lld\n", (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000,
         (long long)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  return 0;
}

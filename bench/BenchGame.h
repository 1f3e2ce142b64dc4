#pragma once
// What the bench programs that measure the whole game share: booting it as `skychain sim` does,
// and running themselves again as a child process, to time a start from nothing or read a
// run's peak memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/core/DataLocation.h"
#include "platform/scene/Engine.h"

namespace sky::bench {

/// The steady clock in microseconds: a child prints it, its parent compares it with its own.
inline long long NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// Boots `engine` on the shipped data with a user dir and a seed, as sim does.
inline bool BootAsSim(Engine& engine, const std::string& userDir, unsigned seed) {
  static const std::string dataDir = FindDataDir().dir;
  BootSettings settings;
  settings.dataDir = dataDir;
  settings.userDir = userDir;
  settings.seed = seed;
  return BootEngine(engine, settings);
}

struct ChildRun {
  bool ok = false;          // spawned, and exited with 0
  long long spawnedAt = 0;  // NowMicros() just before the spawn
  long long exitedAt = 0;   // and once it has been waited for
  std::string out;          // all it printed
  long maxRssKb = 0;        // counts the parent it was cloned from: see PeakRssKb
  double cpuMs = 0;         // CPU time it used, all its threads
};

/// Runs `path` with `args`, reads what it prints and waits for it; a child that fails is named
/// on stderr after `program`.
inline ChildRun RunProgram(const char* program, const std::string& path, const std::vector<std::string>& args) {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string& self = path;
  std::vector<std::string> all{self};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  run.spawnedAt = NowMicros();
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc == 0) {
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (rc == 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.maxRssKb = usage.ru_maxrss;
    run.cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  run.exitedAt = NowMicros();
  if (!run.ok)
    std::fprintf(stderr, "%s: child %s %s failed\n", program, path.c_str(), args.size() > 1 ? args[1].c_str() : "");
  return run;
}

/// Runs this program again with `args` (see RunProgram).
inline ChildRun RunSelf(const char* program, const std::vector<std::string>& args) {
  return RunProgram(program, std::filesystem::read_symlink("/proc/self/exe").string(), args);
}

/// This process's peak resident memory in kB (VmHWM, which starts over at exec; the rusage of a
/// spawned child counts the parent it was cloned from), 0 if it cannot be read.
inline long PeakRssKb() {
  long kb = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(f);
  }
  return kb;
}

/// CPU time this process has used so far, all its threads, in microseconds: a start's cost that
/// the machine's load does not stretch as it stretches the wall clock.
inline long long ProcessCpuMicros() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

/// The "cpu_us=N" a child printed with its mark, in milliseconds; NaN if it failed or printed none.
inline double PrintedCpuMs(const ChildRun& run) {
  const std::size_t at = run.out.find("cpu_us=");
  if (!run.ok || at == std::string::npos) return NAN;
  return static_cast<double>(std::atoll(run.out.c_str() + at + 7)) / 1000.0;
}

/// The "rss_kb=N" a child printed (its PeakRssKb); NaN if it failed or printed none.
inline double PrintedRssKb(const ChildRun& run) {
  const std::size_t at = run.out.find("rss_kb=");
  if (!run.ok || at == std::string::npos) return NAN;
  return static_cast<double>(std::atol(run.out.c_str() + at + 7));
}

/// Milliseconds from the spawn to the child's exit; NaN if it failed.
inline double MillisToExit(const ChildRun& run) { return run.ok ? (run.exitedAt - run.spawnedAt) / 1000.0 : NAN; }

/// Milliseconds from the spawn to the moment the child printed as "t=MICROS"; NaN if it failed or
/// printed none.
inline double MillisToMark(const ChildRun& run) {
  const std::size_t t = run.out.find("t=");
  if (!run.ok || t == std::string::npos) return NAN;
  return (std::atoll(run.out.c_str() + t + 2) - run.spawnedAt) / 1000.0;
}

}  // namespace sky::bench

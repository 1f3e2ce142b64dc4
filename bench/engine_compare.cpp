// engine_compare: the chain workload on our engine (chain_workload, beside this program) against
// the same workload in Godot 3 (the project in bench/godot-chain, run by Debian's godot3-server),
// each a whole program timing its own frames, run in turns on one core.
//
//   engine_compare [--table FILE] [--rounds R] [--f F] [--no-ik] [--cpu C] [--check]
//
// --table appends the `make bench` rows: our per-frame time for 30 and 200 figures with IK, each
// beside Godot's from the same rounds, with a goal on the ratio. Without --table
// it prints each round's figures. --no-ik adds the groups without IK, --cpu picks the core
// (default: the last one this process may use), --check runs both at n=3 m=20 f=240 once and
// exits 1 unless both print their line with the same enter count (the CTest when Godot is here).
// Godot is godot3-server on PATH, or the program named by SKY_GODOT; without it the table gets
// one row saying the comparison was skipped, and the exit status is 0.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchTable.h"

#ifndef SKY_GODOT_PROJECT
#error "SKY_GODOT_PROJECT must name the bench/godot-chain folder"
#endif

namespace sky {
namespace {

constexpr const char* kProgram = "engine_compare";
constexpr int kBoxes = 300;
// A Godot run of 200 figures with IK takes some seconds; a hung one (a script that failed to
// parse keeps the engine idling) must not hang the bench.
constexpr int kTimeoutSeconds = 300;

struct Options {
  std::string table;
  int rounds = 5;
  int f = 2400;
  bool noIk = false;
  bool check = false;
  int cpu = -1;
};

// What one run printed: chain: n=N m=M frames=F ik=B enters=E usec=U per_frame_us=P
struct Result {
  long long enters = 0;
  double perFrameUs = 0;
};

struct Program {
  std::string name;  // for messages
  std::vector<std::string> argv;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-ik" || arg == "--check") {
      (arg == "--check" ? o.check : o.noIk) = true;
      continue;
    }
    if (arg != "--table" && arg != "--rounds" && arg != "--f" && arg != "--cpu") {
      std::fprintf(stderr, "%s: unknown flag \"%s\" (flags: --table FILE --rounds R --f F --no-ik --cpu C --check)\n",
                   kProgram, argv[i]);
      return false;
    }
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", kProgram, argv[i]);
      return false;
    }
    const char* value = argv[++i];
    if (arg == "--table") {
      o.table = value;
      continue;
    }
    int* target = arg == "--rounds" ? &o.rounds : arg == "--f" ? &o.f : &o.cpu;
    const int hi = arg == "--f" ? 1000000 : arg == "--cpu" ? CPU_SETSIZE - 1 : 1000;
    if (!bench::ParseWhole(kProgram, arg, value, arg == "--cpu" ? 0 : 1, hi, *target)) return false;
  }
  return true;
}

// The folder this program lies in, where chain_workload is built too.
std::string OwnFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "." : self.parent_path().string();
}

// The Godot runtime: SKY_GODOT if set, else godot3-server on PATH; empty when neither is there.
std::string FindGodot() {
  if (const char* env = std::getenv("SKY_GODOT"); env && *env) return access(env, X_OK) == 0 ? env : "";
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::string candidate = std::string(dir.empty() ? "." : dir) + "/godot3-server";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

int DefaultCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int c = CPU_SETSIZE - 1; c >= 0; --c)
    if (CPU_ISSET(c, &set)) return c;
  return 0;
}

// Runs the program on `cpu` with stdout and stderr into one pipe and returns what it printed,
// or nullopt (with a line on stderr) if it could not start, failed or timed out.
std::optional<std::string> RunPinned(const Program& p, int cpu) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::fprintf(stderr, "%s: cannot make a pipe for %s: %s\n", kProgram, p.name.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::vector<char*> args;
  for (const std::string& a : p.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", kProgram, p.name.c_str(), std::strerror(errno));
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    // Godot warns on every start about a locale it cannot read ("C"); it does not change the run.
    setenv("LANG", "en_US.UTF-8", 1);
    unsetenv("LC_ALL");
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execv(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  bool timedOut = false;
  std::string failure;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    std::array<char, 4096> buf;
    const ssize_t n = read(fds[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
    // A script that fails to parse or stops on an error leaves Godot idling, never quitting: its
    // message is two lines, the error and where it was.
    const std::size_t error = out.find("SCRIPT ERROR:");
    const std::size_t where = error == std::string::npos ? error : out.find("\n   At:", error);
    const std::size_t end = where == std::string::npos ? where : out.find('\n', where + 1);
    if (end != std::string::npos) {
      kill(pid, SIGKILL);
      failure = out.substr(error, end - error);
      std::replace(failure.begin(), failure.end(), '\n', ' ');
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s stopped on a script error: %s\n", kProgram, p.name.c_str(), failure.c_str());
    return std::nullopt;
  }
  if (timedOut) {
    std::fprintf(stderr, "%s: %s did not finish in %d s\n", kProgram, p.name.c_str(), kTimeoutSeconds);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string last;
    for (std::size_t end = out.size(); end > 0 && last.empty();) {
      const std::size_t start = out.rfind('\n', end - 1);
      const std::size_t from = start == std::string::npos ? 0 : start + 1;
      last = out.substr(from, end - from);
      end = start == std::string::npos ? 0 : start;
    }
    std::fprintf(stderr, "%s: %s failed (%s %d): %s\n", kProgram, p.name.c_str(), WIFEXITED(status) ? "exit" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), last.c_str());
    return std::nullopt;
  }
  return out;
}

// The result line of a run of n figures, checked against the flags it was given.
std::optional<Result> ParseResult(const Program& p, const std::string& out, int n, int m, int f, bool ik) {
  const std::size_t at = out.find("chain: n=");
  if (at != std::string::npos) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    int gotN = 0, gotM = 0, gotF = 0;
    char gotIk[8] = {};
    long long enters = 0, usec = 0;
    double perFrame = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "chain: n=%d m=%d frames=%d ik=%7[a-z] enters=%lld usec=%lld per_frame_us=%lf%n",
                    &gotN, &gotM, &gotF, gotIk, &enters, &usec, &perFrame, &used) == 7 &&
        static_cast<std::size_t>(used) == line.size() && gotN == n && gotM == m && gotF == f &&
        std::string_view(gotIk) == (ik ? "true" : "false"))
      return Result{enters, perFrame};
    std::fprintf(stderr, "%s: %s printed \"%s\", not the line for n=%d m=%d frames=%d ik=%s\n", kProgram,
                 p.name.c_str(), line.c_str(), n, m, f, ik ? "true" : "false");
    return std::nullopt;
  }
  std::fprintf(stderr, "%s: %s printed no \"chain:\" line\n", kProgram, p.name.c_str());
  return std::nullopt;
}

class Engines {
 public:
  std::string ours;   // chain_workload
  std::string godot;  // godot3-server
  int cpu = 0;

  // Each engine's result for n figures among m boxes over f frames.
  std::optional<Result> Ours(int n, int m, int f, bool ik) const {
    Program p{"chain_workload", {ours}};
    return Run(p, n, m, f, ik);
  }
  // --fixed-fps makes every frame one 1/60 s physics step, with no waiting between frames.
  std::optional<Result> Godot(int n, int m, int f, bool ik) const {
    Program p{"godot3-server (bench/godot-chain)", {godot, "--path", SKY_GODOT_PROJECT, "--fixed-fps", "60", "--"}};
    return Run(p, n, m, f, ik);
  }

 private:
  // Both take the workload's flags alike.
  std::optional<Result> Run(Program& p, int n, int m, int f, bool ik) const {
    for (std::string flag : {"--n", "--m", "--f"}) {
      p.argv.push_back(flag);
      p.argv.push_back(std::to_string(flag == "--n" ? n : flag == "--m" ? m : f));
    }
    if (!ik) p.argv.push_back("--no-ik");
    const std::optional<std::string> out = RunPinned(p, cpu);
    return out ? ParseResult(p, *out, n, m, f, ik) : std::nullopt;
  }
};

// Both engines must see the same trigger enters, or they did not run the same workload; the
// figures may differ by one at the ends of the run (Godot's step sees the chain one frame on).
bool SameEnters(const Result& ours, const Result& godot, int n, int m, bool ik) {
  if (std::llabs(ours.enters - godot.enters) <= 1) return true;
  std::fprintf(stderr, "%s: n=%d m=%d ik=%s: Godot counted %lld enters, chain_workload %lld\n", kProgram, n, m,
               ik ? "true" : "false", godot.enters, ours.enters);
  return false;
}

const char* const kGroup = "chain workload against Godot 3 (m=300 static volumes)";

int Skip(const Options& o) {
  if (const char* env = std::getenv("SKY_GODOT"); env && *env)
    std::printf("%s: skipped: SKY_GODOT=%s is not a program it can run\n", kProgram, env);
  else
    std::printf("%s: skipped: godot3-server is not installed (make bench installs it: install-deps.sh --bench)\n",
                kProgram);
  std::fflush(stdout);
  if (o.check) return 77;
  if (o.table.empty()) return 0;
  // Both rows, skipped: goals not met.
  std::vector<bench::Row> rows(2);
  for (int i = 0; i < 2; ++i) {
    rows[i].group = kGroup;
    rows[i].name = std::string("n=") + (i == 0 ? "30" : "200") + " with IK: skipped, godot3-server not installed";
    rows[i].goal = "<= " + std::string(i == 0 ? "0.13" : "0.085") + "x";
    rows[i].unit = "us/frame";
  }
  return bench::AppendRows(o.table, rows) ? 0 : 1;
}

int Run(const Options& o) {
  Engines e;
  e.godot = FindGodot();
  if (e.godot.empty()) return Skip(o);
  e.ours = OwnFolder() + "/chain_workload";
  e.cpu = o.cpu >= 0 ? o.cpu : DefaultCpu();

  if (o.check) {
    for (const bool ik : {true, false}) {
      constexpr int n = 3, m = 20, f = 240;
      const std::optional<Result> ours = e.Ours(n, m, f, ik);
      const std::optional<Result> godot = e.Godot(n, m, f, ik);
      if (!ours || !godot || !SameEnters(*ours, *godot, n, m, ik)) return 1;
      std::printf("%s: n=3 m=20 frames=240 ik=%s enters %lld and %lld\n", kProgram, ik ? "true" : "false", ours->enters,
                  godot->enters);
    }
    return 0;
  }

  struct Config {
    int n;
    bool ik;
    bench::Samples ours, godot;
  };
  std::vector<Config> configs;
  for (const int n : {30, 200}) {
    configs.push_back({n, true, {}, {}});
    if (o.noIk) configs.push_back({n, false, {}, {}});
  }
  std::printf("%s: Godot is %s, every run on cpu %d\n", kProgram, e.godot.c_str(), e.cpu);
  for (int r = 0; r < o.rounds; ++r) {
    for (Config& c : configs) {
      const std::optional<Result> ours = e.Ours(c.n, kBoxes, o.f, c.ik);
      const std::optional<Result> godot = e.Godot(c.n, kBoxes, o.f, c.ik);
      if (!ours || !godot || !SameEnters(*ours, *godot, c.n, kBoxes, c.ik)) return 1;
      c.ours.Add(ours->perFrameUs);
      c.godot.Add(godot->perFrameUs);
      std::printf("%s: round %d n=%d ik=%s per_frame_us ours=%.2f godot=%.2f ratio=%.3f\n", kProgram, r + 1, c.n,
                  c.ik ? "true" : "false", ours->perFrameUs, godot->perFrameUs, ours->perFrameUs / godot->perFrameUs);
      std::fflush(stdout);
    }
  }
  std::vector<bench::Row> rows;
  for (const Config& c : configs) {
    std::printf("%s: n=%d ik=%s per_frame_us ours min=%.2f median=%.2f, godot min=%.2f median=%.2f (%.1fx)\n", kProgram,
                c.n, c.ik ? "true" : "false", c.ours.Min(), c.ours.Median(), c.godot.Min(), c.godot.Median(),
                c.godot.Median() / c.ours.Median());
    bench::Row row;
    row.group = kGroup;
    row.name = "chain workload per frame, n=" + std::to_string(c.n) + (c.ik ? " with IK" : " without IK");
    row.unit = "us/frame";
    row.figure = c.ours;
    row.floorName = "Godot 3.2 (godot3-server), same workload";
    row.floor = c.godot.Median();
    // About 1.3x of headroom over the ratios measured when the goals were set (0.098 and 0.063).
    if (c.ik) {
      const double goal = c.n == 30 ? 0.13 : 0.085;
      char text[32];
      std::snprintf(text, sizeof text, "<= %gx", goal);
      row.goal = text;
      row.ok = c.ours.Median() <= goal * row.floor;
    }
    rows.push_back(row);
  }
  std::fflush(stdout);
  return o.table.empty() || bench::AppendRows(o.table, rows) ? 0 : 1;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) {
  if (sky::bench::PrintGoalCount(argc, argv, 2)) return 0;  // 30 and 200 figures with IK
  sky::Options options;
  if (!sky::ParseOptions(argc, argv, options)) return 2;
  return sky::Run(options);
}

// level_sim: the headless game as `skychain sim --autoplay` runs it (the boot scene, the shipped
// levels, the bot, a fixed seed), timed as a whole.
//
//   level_sim [--levels L] [--seed S]     plays L levels (default 10) and prints one line:
//     levels: levels=L frames=F usec=U per_frame_us=P x_real_time=X
//   level_sim --table FILE [--rounds R]   appends the `make bench` table's rows to FILE:
//     - the level sim as a multiple of real time, beside a bare loop of the same frame count (the
//       booted engine stepping an empty scene: what any frame costs before the game adds to it);
//     - start to the first title frame, in a new process, beside a new process that boots the
//       engine and steps one empty frame;
//     - peak resident memory of a new process over 100 bot levels (goal: 80 MB), beside the same
//       over 10 levels, so the ratio shows whether memory grows with play.
// The child processes are this program again (--child ...), so the table needs nothing else built.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BenchGame.h"
#include "BenchTable.h"
#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"
#include "platform/host/SimDriver.h"
#include "platform/scene/Engine.h"
#include "tools/AutoPlayer.h"
#include "tools/RegisterTools.h"
#include "tools/Replay.h"

namespace sky {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kDt = 1.0f / 60.0f;

double Micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// A fresh user dir, removed when this goes: every round starts as a first launch.
class FreshUserDir {
 public:
  FreshUserDir() {
    std::string tmpl = (fs::temp_directory_path() / "level_sim-XXXXXX").string();
    if (mkdtemp(tmpl.data())) _path = tmpl;
  }
  ~FreshUserDir() {
    std::error_code ec;
    if (!_path.empty()) fs::remove_all(_path, ec);
  }
  FreshUserDir(const FreshUserDir&) = delete;
  FreshUserDir& operator=(const FreshUserDir&) = delete;
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

struct LevelRun {
  std::int64_t frames = 0;
  double usec = 0;  // from the first frame to the last, boot and scene load left out
  long long levels = 0;
};

// Plays `levels` levels the way `skychain sim --autoplay --levels N` does; false if it cannot boot.
bool PlayLevels(long long levels, unsigned seed, LevelRun& out) {
  FreshUserDir user;
  Engine engine;
  if (user.Path().empty() || !bench::BootAsSim(engine, user.Path(), seed)) return false;
  if (!engine.scene.LoadNow("LoadingScene")) return false;
  long long ended = 0;
  LevelWatch watch(engine.seed, [&](const LevelReport&) { ++ended; });
  watch.BeforeStep(engine);
  AutoPlayer bot(engine.seed);
  SimOptions options;
  options.dt = kDt;
  options.frames = 60LL * 60 * 10 * levels;
  options.stop = [&] { return ended >= levels; };
  options.beforeFrame = [&](Engine& e) {
    watch.BeforeStep(e);
    bot.BeforeFrame(e);
  };
  SimDriver driver(engine);
  const Clock::time_point start = Clock::now();
  out.frames = driver.Run(options);
  out.usec = Micros(start, Clock::now());
  out.levels = ended;
  return ended == levels;
}

// The floor of the level sim: the booted engine stepping an empty scene for `frames` frames.
double BareLoop(std::int64_t frames) {
  FreshUserDir user;
  Engine engine;
  if (user.Path().empty() || !bench::BootAsSim(engine, user.Path(), 1)) return NAN;
  SimOptions options;
  options.dt = kDt;
  options.frames = frames;
  SimDriver driver(engine);
  const Clock::time_point start = Clock::now();
  driver.Run(options);
  return Micros(start, Clock::now());
}

double RealTimes(std::int64_t frames, double usec) { return frames * static_cast<double>(kDt) * 1e6 / usec; }

// Child processes: each prints one line on stdout and exits at once (no teardown in the figure).
int Child(std::string_view what, long long levels) {
  RegisterToolComponents();
  FreshUserDir user;
  Engine engine;
  if (user.Path().empty() || !bench::BootAsSim(engine, user.Path(), 1)) return 1;
  if (what == "empty") {
    engine.Frame(kDt);
    std::printf("t=%lld\n", bench::NowMicros());
    std::fflush(stdout);
    _exit(0);
  }
  if (what == "title") {
    if (!engine.scene.LoadNow("LoadingScene")) return 1;
    // A fresh user: the loading screen, then the game scene; the first frame that ends on its title.
    for (int k = 0; k < 100000; ++k) {
      engine.Frame(kDt);
      const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
      if (driver && driver->GetState() == StageInitializer::State::Title) {
        std::printf("t=%lld frames=%d\n", bench::NowMicros(), k + 1);
        std::fflush(stdout);
        _exit(0);
      }
    }
    std::fprintf(stderr, "level_sim: the game never showed its title\n");
    return 1;
  }
  if (what == "levels") {
    LevelRun run;
    if (!PlayLevels(levels, 1, run)) return 1;
    std::printf("frames=%lld usec=%.0f\n", static_cast<long long>(run.frames), run.usec);
    std::fflush(stdout);
    _exit(0);
  }
  return 2;
}

int RunTable(const std::string& table, int rounds) {
  constexpr long long kSimLevels = 10;
  bench::Samples sim, bare, title, boot, rss100, rss10;
  for (int r = 0; r < rounds; ++r) {
    LevelRun run;
    if (!PlayLevels(kSimLevels, 1, run)) {
      std::fprintf(stderr, "level_sim: the bot did not play %lld levels\n", kSimLevels);
      return 1;
    }
    sim.Add(RealTimes(run.frames, run.usec));
    bare.Add(RealTimes(run.frames, BareLoop(run.frames)));
    const double t = bench::MillisToMark(bench::RunSelf("level_sim", {"--child", "title"}));
    const double e = bench::MillisToMark(bench::RunSelf("level_sim", {"--child", "empty"}));
    if (std::isnan(t) || std::isnan(e)) return 1;
    title.Add(t);
    boot.Add(e);
    std::printf("levels: round %d: %lld frames at %.0fx real time (bare loop %.0fx); title after %.1f ms\n", r + 1,
                static_cast<long long>(run.frames), sim.values.back(), bare.values.back(), title.values.back());
    std::fflush(stdout);
  }
  // Memory: fewer rounds, each is a long run.
  for (int r = 0; r < std::min(rounds, 2); ++r) {
    const bench::ChildRun a = bench::RunSelf("level_sim", {"--child", "levels", "100"});
    const bench::ChildRun b = bench::RunSelf("level_sim", {"--child", "levels", "10"});
    if (!a.ok || !b.ok) return 1;
    rss100.Add(a.maxRssKb / 1024.0);
    rss10.Add(b.maxRssKb / 1024.0);
    std::printf("levels: peak RSS %.1f MB over 100 levels, %.1f MB over 10\n", rss100.values.back(),
                rss10.values.back());
    std::fflush(stdout);
  }
  std::vector<bench::Row> rows;
  bench::Row row;
  row.group = "headless game";
  row.name = "level sim, bot, seed 1, " + std::to_string(kSimLevels) + " levels";
  row.unit = "x real time";
  row.figure = sim;
  row.floorName = "bare engine loop, same frames";
  row.floor = bare.Median();
  row.goal = ">= 2000x";
  row.ok = sim.Median() >= 2000;
  rows.push_back(row);

  row = {};
  row.group = "headless game";
  row.name = "start to first title frame";
  row.unit = "ms";
  row.figure = title;
  row.floorName = "start, boot, one empty frame";
  row.floor = boot.Median();
  rows.push_back(row);

  row = {};
  row.group = "headless game";
  row.name = "peak resident memory, 100 bot levels";
  row.unit = "MB";
  row.figure = rss100;
  row.floorName = "same, 10 levels";
  row.floor = rss10.Median();
  row.goal = "<= 80 MB";
  row.ok = rss100.Median() <= 80;
  rows.push_back(row);
  return bench::AppendRows(table, rows) ? 0 : 1;
}

int Main(int argc, char** argv) {
  Log::SetConsoleLevel(LogLevel::Error);
  std::string table, child;
  long long levels = 10, rounds = 5, seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 == argc) {
      std::fprintf(stderr, "level_sim: %s needs a value (flags: --levels L --seed S --table FILE --rounds R)\n",
                   argv[i]);
      return 2;
    }
    const std::string_view value = argv[++i];
    if (arg == "--table") {
      table = value;
    } else if (arg == "--child") {
      child = value;
      if (child == "levels" &&
          (i + 1 == argc || !bench::ParseWhole("level_sim", "levels", argv[++i], 1LL, 100000LL, levels)))
        return 2;
    } else if (arg == "--levels") {
      if (!bench::ParseWhole("level_sim", arg, value, 1LL, 100000LL, levels)) return 2;
    } else if (arg == "--rounds") {
      if (!bench::ParseWhole("level_sim", arg, value, 1LL, 1000LL, rounds)) return 2;
    } else if (arg == "--seed") {
      if (!bench::ParseWhole("level_sim", arg, value, 0LL, 4294967295LL, seed)) return 2;
    } else {
      std::fprintf(stderr, "level_sim: unknown flag \"%s\" (flags: --levels L --seed S --table FILE --rounds R)\n",
                   argv[i - 1]);
      return 2;
    }
  }
  if (FindDataDir().dir.empty()) {
    std::fprintf(stderr, "level_sim: no data folder found beside %s\n", ExecutableDir().c_str());
    return 2;
  }
  if (!child.empty()) return Child(child, levels);
  RegisterToolComponents();
  if (!table.empty()) return RunTable(table, static_cast<int>(rounds));
  LevelRun run;
  if (!PlayLevels(levels, static_cast<unsigned>(seed), run)) {
    std::fprintf(stderr, "level_sim: the bot ended %lld of %lld levels\n", run.levels, levels);
    return 1;
  }
  std::printf("levels: levels=%lld frames=%lld usec=%.0f per_frame_us=%.2f x_real_time=%.0f\n", levels,
              static_cast<long long>(run.frames), run.usec, run.usec / run.frames, RealTimes(run.frames, run.usec));
  return 0;
}

}  // namespace
}  // namespace sky

int main(int argc, char** argv) { return sky::Main(argc, argv); }

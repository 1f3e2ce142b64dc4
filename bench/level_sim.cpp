// level_sim: the headless game as `skychain sim --autoplay` runs it (the boot scene, the shipped
// levels, the bot, a fixed seed), timed as a whole.
//
//   level_sim [--levels L] [--seed S]     plays L levels (default 10) and prints one line:
//     levels: levels=L frames=F usec=U per_frame_us=P x_real_time=X
//   level_sim --table FILE [--rounds R]   appends the `make bench` table's rows to FILE:
//     - the CPU time of a frame of the level sim beside the same bodies and motion, recorded from
//       the same run, in a stock Bullet world stepped the same way, and beside a brute-force
//       overlap of the bodies that move (see BodyFloors.h); rounds of the three interleaved;
//     - the same frame beside the same frames with the bot's input played back (what planning costs);
//     - start to the first title frame, in a new process, beside a C program that only starts,
//       reads the clock and exits (process_floor);
//     - peak resident memory of a new process over 100 bot levels, beside the same over 10
//       levels, so the ratio shows whether memory grows with play.
// The child processes are this program again (--child ...) and process_floor beside it.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "BenchGame.h"
#include "BenchTable.h"
#include "BodyFloors.h"
#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "platform/core/DataLocation.h"
#include "platform/core/Log.h"
#include "platform/host/InputRecorder.h"
#include "platform/host/InputScript.h"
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
  double usec = 0;     // from the first frame to the last, boot and scene load left out
  double cpuUsec = 0;  // the same on this thread's CPU clock
  long long levels = 0;
  std::int64_t triggerEnters = 0;  // counted when the run is recorded
};

// What a run records besides its figures, or plays instead of the bot.
struct RunExtras {
  bench::BodyRecorder* bodies = nullptr;  // the bodies of the physics world before each frame
  InputRecorder* input = nullptr;         // the bot's input, step by step
  const InputScript* script = nullptr;    // input played instead of the bot's
};

// Plays `levels` levels the way `skychain sim --autoplay --levels N` does; false if it cannot boot.
// With `extras.bodies` the run's trigger enters are counted too (through the trace).
bool PlayLevels(long long levels, unsigned seed, LevelRun& out, const RunExtras& extras = {}) {
  bench::BodyRecorder* recorder = extras.bodies;
  FreshUserDir user;
  Engine engine;
  if (user.Path().empty() || !bench::BootAsSim(engine, user.Path(), seed)) return false;
  if (recorder) engine.trace.Capture();
  if (!engine.scene.LoadNow("LoadingScene")) return false;
  long long ended = 0;
  LevelWatch watch(engine.seed, [&](const LevelReport&) { ++ended; });
  watch.BeforeStep(engine);
  AutoPlayer bot(engine.seed);
  SimOptions options;
  options.dt = kDt;
  options.frames = 60LL * 60 * 10 * levels;
  options.stop = [&] { return ended >= levels; };
  if (extras.script) options.script = *extras.script;
  options.beforeFrame = [&](Engine& e) {
    watch.BeforeStep(e);
    if (!extras.script) bot.BeforeFrame(e);
    if (extras.input) extras.input->Record(e.time.FrameCount() + 1, e.input, e.screenSize, e.safeArea);
    if (recorder) recorder->Capture(e);
  };
  SimDriver driver(engine);
  const Clock::time_point start = Clock::now();
  const double cpuStart = bench::ThreadCpuMicros();
  out.frames = driver.Run(options);
  out.cpuUsec = bench::ThreadCpuMicros() - cpuStart;
  out.usec = Micros(start, Clock::now());
  out.levels = ended;
  if (recorder) out.triggerEnters = static_cast<std::int64_t>(engine.trace.RecordsOfType("trigger_enter").size());
  return ended == levels;
}

// CPU microseconds per frame of a floor played over the whole recording.
template <class Floor>
double PerFrame(const bench::BodyRecording& rec, std::int64_t& count) {
  Floor floor(rec);
  const double start = bench::ThreadCpuMicros();
  for (std::size_t f = 0; f < rec.Frames(); ++f) floor.Frame(f);
  const double used = bench::ThreadCpuMicros() - start;
  if constexpr (std::is_same_v<Floor, bench::StockBulletWorld>)
    count = floor.Enters();
  else
    count = floor.Overlaps();
  return used / static_cast<double>(rec.Frames());
}

double RealTimes(std::int64_t frames, double usec) { return frames * static_cast<double>(kDt) * 1e6 / usec; }

// Child processes: each prints one line on stdout and exits at once (no teardown in the figure).
int Child(std::string_view what, long long levels) {
  RegisterToolComponents();
  FreshUserDir user;
  Engine engine;
  if (user.Path().empty() || !bench::BootAsSim(engine, user.Path(), 1)) return 1;
  if (what == "title") {
    if (!engine.scene.LoadNow("LoadingScene")) return 1;
    // A fresh user: the loading screen, then the game scene; the first frame that ends on its title.
    for (int k = 0; k < 100000; ++k) {
      engine.Frame(kDt);
      const StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
      if (driver && driver->GetState() == StageInitializer::State::Title) {
        std::printf("t=%lld cpu_us=%lld frames=%d\n", bench::NowMicros(), bench::ProcessCpuMicros(), k + 1);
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
    std::printf("frames=%lld usec=%.0f rss_kb=%ld\n", static_cast<long long>(run.frames), run.usec, bench::PeakRssKb());
    std::fflush(stdout);
    _exit(0);
  }
  return 2;
}

// Goals, each from the figures measured when it was set with about 1.3x of headroom, so that a
// regression fails it: the frame at most this many times the stock Bullet world's step of the
// same bodies, and the brute-force overlap of what moves.
constexpr double kGoalBullet = 1.05;
constexpr double kGoalBrute = 8.0;
// The bot's planning: the frame against the same frames with its input played back.
constexpr double kGoalBot = 1.5;
// CPU time of the start to the title, all threads.
constexpr double kGoalTitleCpuMs = 47.0;
// Peak memory over 100 levels, and its growth over the same run cut at 10 levels.
constexpr double kGoalRssMb = 56.0;
constexpr double kGoalRssGrowth = 1.1;

std::string Times(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "<= %gx", x);
  return buf;
}

int RunTable(const std::string& table, int rounds) {
  constexpr long long kSimLevels = 10;
  const std::string processFloor = (fs::read_symlink("/proc/self/exe").parent_path() / "process_floor").string();
  // The bodies of one run, recorded once: the seeded run plays the same frames every time.
  // The bot's input too, to be played back without the bot.
  bench::BodyRecorder recorder;
  FreshUserDir inputDir;
  const std::string inputPath = inputDir.Path() + "/bot-input.txt";
  InputRecorder input;
  std::string error;
  if (inputDir.Path().empty() || !input.Open(inputPath, error)) {
    std::fprintf(stderr, "level_sim: cannot record the bot's input: %s\n", error.c_str());
    return 1;
  }
  LevelRun recorded;
  if (!PlayLevels(kSimLevels, 1, recorded, {&recorder, &input, nullptr})) {
    std::fprintf(stderr, "level_sim: the bot did not play %lld levels\n", kSimLevels);
    return 1;
  }
  std::optional<InputScript> script;
  if (!input.Close() || !(script = InputScript::Load(inputPath, error))) {
    std::fprintf(stderr, "level_sim: cannot read the bot's input back: %s\n", error.c_str());
    return 1;
  }
  const bench::BodyRecording rec = recorder.Take();
  const double frames = static_cast<double>(rec.Frames());
  std::printf(
      "levels: %zu frames recorded; per frame %.1f bodies, %.1f triggers, %.1f moved, %.2f dynamic; %zu bodies "
      "over the run; the game raised %lld trigger enters\n",
      rec.Frames(), rec.bodyFrames / frames, rec.triggerFrames / frames, rec.moves / frames, rec.dynamicFrames / frames,
      rec.bodies.size(), static_cast<long long>(recorded.triggerEnters));
  std::fflush(stdout);
  bench::Samples sim, bullet, brute, played, realTime, title, start, titleCpu, startCpu;
  bool samePlay = true;
  std::int64_t enters = 0, overlaps = 0;
  for (int r = 0; r < rounds; ++r) {
    LevelRun run;
    if (!PlayLevels(kSimLevels, 1, run)) {
      std::fprintf(stderr, "level_sim: the bot did not play %lld levels\n", kSimLevels);
      return 1;
    }
    if (run.frames != recorded.frames) {
      std::fprintf(stderr, "level_sim: the seeded run played %lld frames, the recorded one %lld\n",
                   static_cast<long long>(run.frames), static_cast<long long>(recorded.frames));
      return 1;
    }
    sim.Add(run.cpuUsec / static_cast<double>(run.frames));
    // The same frames with the bot's input played back: the game without the bot's planning. A
    // playback that ends elsewhere has no figure (the row says skipped).
    LevelRun replay;
    samePlay =
        samePlay && PlayLevels(kSimLevels, 1, replay, {nullptr, nullptr, &*script}) && replay.frames == run.frames;
    played.Add(samePlay ? replay.cpuUsec / static_cast<double>(replay.frames) : NAN);
    realTime.Add(RealTimes(run.frames, run.cpuUsec));
    bullet.Add(PerFrame<bench::StockBulletWorld>(rec, enters));
    brute.Add(PerFrame<bench::BruteOverlap>(rec, overlaps));
    const bench::ChildRun game = bench::RunSelf("level_sim", {"--child", "title"});
    const bench::ChildRun bare = bench::RunProgram("level_sim", processFloor, {});
    const double t = bench::MillisToMark(game), e = bench::MillisToMark(bare);
    const double tc = bench::PrintedCpuMs(game), ec = bench::PrintedCpuMs(bare);
    if (std::isnan(t) || std::isnan(e) || std::isnan(tc) || std::isnan(ec)) return 1;
    title.Add(t);
    start.Add(e);
    titleCpu.Add(tc);
    startCpu.Add(ec);
    std::printf(
        "levels: round %d: %.2f us a frame (%.0fx real time), %.2f us with the bot's input played back; stock Bullet "
        "world %.2f us (%lld enters), brute-force overlap %.3f us (%lld overlaps); title after %.1f ms, %.1f ms CPU "
        "(a bare process %.2f ms, %.2f ms CPU)\n",
        r + 1, sim.values.back(), realTime.values.back(), played.values.back(), bullet.values.back(),
        static_cast<long long>(enters), brute.values.back(), static_cast<long long>(overlaps), title.values.back(),
        titleCpu.values.back(), start.values.back(), startCpu.values.back());
    std::fflush(stdout);
  }
  // Memory: fewer rounds, each is a long run.
  bench::Samples rss100, rss10;
  for (int r = 0; r < std::min(rounds, 2); ++r) {
    const bench::ChildRun a = bench::RunSelf("level_sim", {"--child", "levels", "100"});
    const bench::ChildRun b = bench::RunSelf("level_sim", {"--child", "levels", "10"});
    if (!a.ok || !b.ok) return 1;
    rss100.Add(bench::PrintedRssKb(a) / 1024.0);
    rss10.Add(bench::PrintedRssKb(b) / 1024.0);
    std::printf("levels: peak RSS %.1f MB over 100 levels, %.1f MB over 10\n", rss100.values.back(),
                rss10.values.back());
    std::fflush(stdout);
  }
  const std::string group = "headless game (bot, seed 1, " + std::to_string(kSimLevels) + " levels)";
  std::vector<bench::Row> rows;
  const auto add = [&](std::string name, std::string unit, const bench::Samples& figure, std::string floorName,
                       double floor, std::string goal, std::optional<bool> ok) {
    bench::Row row;
    row.group = group;
    row.name = std::move(name);
    row.unit = std::move(unit);
    row.figure = figure;
    row.floorName = std::move(floorName);
    row.floor = floor;
    row.goal = std::move(goal);
    row.ok = ok;
    rows.push_back(std::move(row));
  };
  add("a frame of the level sim", "us CPU", sim, "stock Bullet world, same bodies and motion", bullet.Median(),
      Times(kGoalBullet), sim.Median() <= kGoalBullet * bullet.Median());
  add("a frame of the level sim", "us CPU", sim, "brute-force overlap of the bodies that move", brute.Median(),
      Times(kGoalBrute), sim.Median() <= kGoalBrute * brute.Median());
  bench::Samples bot = sim;
  if (!samePlay) bot = {};
  add("a frame of the level sim", "us CPU", bot, "the same frames, the bot's input played back", played.Median(),
      Times(kGoalBot), samePlay && sim.Median() <= kGoalBot * played.Median());
  add("level sim speed", "x real time (CPU)", realTime, "stock Bullet world, same bodies and motion",
      RealTimes(1, bullet.Median()), "", std::nullopt);
  // The wall clock is what a player waits, but on a shared machine mostly the wait for a core;
  // the goal is on the CPU time the start takes.
  add("start to first title frame", "ms", title, "C: a process that starts and exits", start.Median(), "",
      std::nullopt);
  char goal[32];
  std::snprintf(goal, sizeof goal, "<= %g ms", kGoalTitleCpuMs);
  add("start to first title frame, CPU", "ms CPU", titleCpu, "C: a process that starts and exits", startCpu.Median(),
      goal, titleCpu.Median() <= kGoalTitleCpuMs);
  std::snprintf(goal, sizeof goal, "<= %g MB", kGoalRssMb);
  add("peak resident memory, 100 bot levels", "MB", rss100, "same, 10 levels", rss10.Median(), goal,
      rss100.Median() <= kGoalRssMb);
  add("memory growth, 100 levels against 10", "MB", rss100, "same, 10 levels", rss10.Median(), Times(kGoalRssGrowth),
      rss100.Median() <= kGoalRssGrowth * rss10.Median());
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

int main(int argc, char** argv) {
  // The bot's planning, the stock Bullet world, the brute-force overlap, start CPU, memory twice.
  if (sky::bench::PrintGoalCount(argc, argv, 6)) return 0;
  return sky::Main(argc, argv);
}

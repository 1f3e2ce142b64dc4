/*
 * Plays game stages with the bot in simulated time and turns the outcomes into a table or JSON.
 * The report counts the stages, pairs each chosen stage with each seed, and forks worker processes
 * that share out the pairs. A worker plays its pairs one after another and sends one text line per
 * run down a pipe; the parent parses the lines, sorts them and averages them by stage. A single
 * run can also be driven in slices by calling Step until it returns true, and its result is
 * complete only then.
 */
#include "tools/LevelReport.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>

#include "game/Boot.h"
#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/FailurePanel.h"
#include "level/StageDataListM.h"
#include "level/StageGemCounter.h"
#include "level/StageInitializer.h"
#include "platform/core/Log.h"
#include "platform/host/SimDriver.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "player/PlayerController.h"
#include "player/PlayerGroup.h"
#include "services/GDPRManager.h"
#include "tools/AutoPlayer.h"

namespace sky {
namespace {

// Simulated time advances by this fixed step, so durations are frame counts times kDt and don't
// depend on how fast the machine runs.
constexpr float kDt = 1.0f / 60.0f;

// Stage count of the game scene in `dataDir`; -1 when the scene does not load.
int CountStages(const std::string& dataDir, std::string& error) {
  // This engine lives only for the count: it is destroyed on return, before the report forks its
  // workers.
  Engine engine;
  if (!BootEngine(engine, {.dataDir = dataDir}) || !engine.scene.LoadNow("GameScene")) {
    error = "cannot load scene GameScene from " + dataDir;
    return -1;
  }
  const StageDataListM* list = StageDataListM::Singleton.Get();
  if (!list) {
    error = dataDir + "/scenes/GameScene.json: the scene has no StageDataListM";
    return -1;
  }
  return static_cast<int>(list->CreateDatas.size());
}

// The field order must match ParseRun, which reads the values back by position. Fractions pass at
// the stream's default six significant digits, so 83.016667 arrives as 83.0167.
std::string RunLine(const LevelRun& r) {
  std::ostringstream s;
  s << r.stage << ' ' << r.seed << ' ' << r.cleared << ' ' << r.timeout << ' ' << r.seconds << ' ' << r.humans << ' '
    << r.gems << ' ' << r.reward << ' ' << r.errors << '\n';
  return s.str();
}

// False when a field is missing or malformed; r may then be partly filled, so the caller must drop
// it.
bool ParseRun(const std::string& line, LevelRun& r) {
  std::istringstream s(line);
  return static_cast<bool>(s >> r.stage >> r.seed >> r.cleared >> r.timeout >> r.seconds >> r.humans >> r.gems >>
                           r.reward >> r.errors);
}

void WriteJson(std::ostream& o, const std::vector<StageSummary>& stages, const std::vector<LevelRun>& runs) {
  o << "{\"stages\":[";
  for (std::size_t i = 0; i < stages.size(); ++i) o << (i ? "," : "") << "\n " << StageSummaryJson(stages[i]);
  o << "\n],\"runs\":[";
  for (std::size_t i = 0; i < runs.size(); ++i) o << (i ? "," : "") << "\n " << LevelRunJson(runs[i]);
  o << "\n]}\n";
}

void WriteTable(std::ostream& o, const std::vector<StageSummary>& stages) {
  o << "level stage runs  clear  mean s  clear s  humans  reward   gems\n";
  char line[160];
  for (const StageSummary& s : stages) {
    std::snprintf(line, sizeof line, "%5d %5d %4d  %3.0f %%  %6.1f  %7.1f  %6.1f  %6.0f  %5.1f%s\n", s.stage + 1,
                  s.stage, s.runs, 100 * s.ClearRate(), s.seconds, s.clearSeconds, s.humans, s.reward, s.gems,
                  s.errors     ? "  (error lines)"
                  : s.timeouts ? "  (timeouts)"
                               : "");
    o << line;
  }
  // The curve at a glance: the first five, the last ten, and the spread of durations.
  auto rate = [&](std::size_t from, std::size_t to) {
    // Pools the runs of stages [from, to) instead of averaging their rates: 1 clear in 1 run and 0
    // in 3 give 25 %, not 50 %. The end may lie past the last stage, and no runs give 0.
    int runs = 0, clears = 0;
    for (std::size_t i = from; i < to && i < stages.size(); ++i) {
      runs += stages[i].runs;
      clears += stages[i].clears;
    }
    return runs ? 100.0 * clears / runs : 0.0;
  };
  double lo = 1e9, hi = 0;
  int never = 0;
  for (const StageSummary& s : stages) {
    if (s.clears == 0) ++never;
    if (s.clears) {
      lo = std::min(lo, s.clearSeconds);
      hi = std::max(hi, s.clearSeconds);
    }
  }
  const std::size_t n = stages.size();
  // The test on n keeps the unsigned n - 10 from wrapping: 12 stages use 2 to 11, and 8 stages use
  // them all. When no stage was cleared, lo still holds its 1e9 start value, so 0.0 is printed in
  // its place.
  std::snprintf(line, sizeof line,
                "summary: %zu stages; first 5 cleared %.0f %%; last 10 cleared %.0f %%; never cleared: %d; "
                "cleared levels last %.1f to %.1f s\n",
                n, rate(0, 5), rate(n > 10 ? n - 10 : 0, n), never, never == static_cast<int>(n) ? 0.0 : lo, hi);
  o << line;
}

}  // namespace

// The summary fields first hold sums and are then divided into means. Time and gems are averaged
// over all runs, but clearSeconds, humans and reward over cleared runs only: a clear of 40 s and a
// failure of 20 s give seconds 30 and clearSeconds 40. A stage without runs still gets an entry,
// so the output covers first to last without gaps.
std::vector<StageSummary> Summarise(const std::vector<LevelRun>& runs, int first, int last) {
  std::vector<StageSummary> out;
  for (int stage = first; stage <= last; ++stage) {
    StageSummary s;
    s.stage = stage;
    for (const LevelRun& r : runs) {
      if (r.stage != stage) continue;
      ++s.runs;
      s.seconds += r.seconds;
      s.gems += r.gems;
      s.errors += r.errors;
      s.timeouts += r.timeout;
      if (!r.cleared) continue;
      ++s.clears;
      s.clearSeconds += r.seconds;
      s.humans += r.humans;
      s.reward += r.reward;
    }
    if (s.runs) {
      s.seconds /= s.runs;
      s.gems /= s.runs;
    }
    if (s.clears) {
      s.clearSeconds /= s.clears;
      s.humans /= s.clears;
      s.reward /= s.clears;
    }
    out.push_back(s);
  }
  return out;
}

std::string StageSummaryJson(const StageSummary& s) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(2) << "{\"stage\":" << s.stage << ",\"level\":" << s.stage + 1
    << ",\"runs\":" << s.runs << ",\"clears\":" << s.clears << ",\"clearRate\":" << s.ClearRate()
    << ",\"meanSeconds\":" << s.seconds << ",\"clearSeconds\":" << s.clearSeconds << ",\"humansAtEnd\":" << s.humans
    << ",\"reward\":" << s.reward << ",\"gems\":" << s.gems << ",\"timeouts\":" << s.timeouts
    << ",\"errors\":" << s.errors << "}";
  return o.str();
}

std::string LevelRunJson(const LevelRun& r) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(2) << "{\"stage\":" << r.stage << ",\"seed\":" << r.seed << ",\"result\":\""
    << (r.cleared   ? "clear"
        : r.timeout ? "timeout"
                    : "fail")
    << "\",\"seconds\":" << r.seconds << ",\"humans\":" << r.humans << ",\"gems\":" << r.gems
    << ",\"reward\":" << r.reward << ",\"errors\":" << r.errors << "}";
  return o.str();
}

// Member order matters: bot and sim are declared after the engine and so are destroyed before it.
// The callbacks in options hold a reference to this object, so it must stay at one address, which
// the owning pointer ensures.
struct StageRun::State {
  LevelRun run;
  LogCapture log;
  std::unique_ptr<Engine> engine;
  StageInitializer* driver = nullptr;
  std::unique_ptr<AutoPlayer> bot;
  std::unique_ptr<SimDriver> sim;
  SimOptions options;
  std::int64_t maxFrames = 0, ran = 0;
  // Frame numbers at which play began and a result panel first showed; -1 means not yet.
  std::int64_t start = -1, end = -1;
  bool done = false;

  void Finish() {
    done = true;
    if (!engine || !driver) return;
    // Must be read before the next line fills in a missing end. A start at frame 120 and an end at
    // 3120 give 3000 frames, or 50 s; a run that never reached Running gets 0 s.
    run.timeout = end < 0;
    if (end < 0) end = engine->time.FrameCount();
    run.seconds = start >= 0 ? static_cast<double>(end - start) * kDt : 0;
    run.gems = StageGemCounter::Singleton ? StageGemCounter::Singleton->GemCount() : 0;
    run.reward = run.cleared ? driver->gemResult : 0;
    if (!run.cleared) run.humans = 0;
    run.errors = log.Count(LogLevel::Error, "");
  }
};

StageRun::StageRun(const std::string& dataDir, int stage, int seed, double maxSeconds)
    : _state(std::make_unique<State>()) {
  State& s = *_state;
  s.run.stage = stage;
  s.run.seed = seed;
  // Set up front so that each early return below leaves a finished run carrying its error count,
  // which Step won't touch. It is cleared only once the driver and bot exist.
  s.done = true;
  // No user dir: preferences in memory, nothing left behind.
  const Boot boot({.dataDir = dataDir, .seed = static_cast<unsigned>(seed)});
  if (!boot.Ok()) {
    s.run.errors = static_cast<int>(boot.Errors().size());
    return;
  }
  s.engine = std::make_unique<Engine>();
  Engine& engine = *s.engine;
  boot.Build(engine);
  // A returning player: consent was given at an earlier launch.
  engine.Get<PrefsService>().Store().SetInt(GDPRManager::KEY, 0);
  if (!engine.scene.LoadNow("GameScene")) {
    s.run.errors = 1;
    return;
  }
  s.driver = engine.scene.FindObjectOfType<StageInitializer>();
  if (!s.driver) {
    s.run.errors = 1;
    return;
  }
  // The progress picks the stage, as it does for a player who has cleared that many levels.
  ClearedLevel::SetValue(stage);
  s.driver->SetSeed(engine.seed);
  s.bot = std::make_unique<AutoPlayer>(engine.seed);
  s.done = false;

  s.options.dt = kDt;
  // The division truncates, and kDt as a float lies just above 1/60, so 120 s allows 7199 frames.
  s.maxFrames = static_cast<std::int64_t>(maxSeconds / kDt);
  s.options.beforeFrame = [&s](Engine& e) {
    s.bot->BeforeFrame(e);
    const std::int64_t frame = e.time.FrameCount();
    StageInitializer* driver = s.driver;
    if (s.start < 0 && driver->GetState() == StageInitializer::State::Running) s.start = frame;
    const PlayerController* controller = driver->_pController.Get();
    const PlayerGroup* group = driver->_playerGroup.Get();
    // The humans counted are those on the track when the end-reward run locks the steering.
    if (s.start >= 0 && group && controller && controller->IsCanControl) s.run.humans = group->Count();
    const bool cleared = driver->_clearPanel && driver->_clearPanel->IsShown();
    const bool failed = driver->_failurePanel && driver->_failurePanel->IsShown();
    // Only the first panel seen counts; later frames can't move the end or change the result.
    if (s.end < 0 && (cleared || failed)) {
      s.end = frame;
      s.run.cleared = cleared;
    }
  };
  s.options.stop = [&s] { return s.end >= 0; };
  s.sim = std::make_unique<SimDriver>(engine);
}

StageRun::~StageRun() = default;

bool StageRun::Step(std::int64_t frames) {
  State& s = *_state;
  if (s.done) return true;
  // Runs at least one frame, even for a request of 0, and otherwise no more than the budget has
  // left: asking for 600 with 100 remaining runs 100.
  s.options.frames = std::max<std::int64_t>(1, std::min(frames, s.maxFrames - s.ran));
  s.ran += s.sim->Run(s.options);
  if (s.end >= 0 || s.ran >= s.maxFrames) s.Finish();
  return s.done;
}

bool StageRun::Done() const { return _state->done; }

// Before Done, this copy lacks what Finish fills in, such as the duration, gems and timeout flag.
LevelRun StageRun::Result() const { return _state->run; }

// The huge request is cut down by Step to the whole remaining frame budget.
LevelRun PlayStageOnce(const std::string& dataDir, int stage, int seed, double maxSeconds) {
  StageRun run(dataDir, stage, seed, maxSeconds);
  while (!run.Step(std::numeric_limits<std::int64_t>::max())) {
  }
  return run.Result();
}

namespace {

// The workers of the running report, for the stop handler: it may use only what is safe in a
// signal handler, so a fixed array of ids.
constexpr int kMaxWorkers = 256;
volatile sig_atomic_t gWorkerCount = 0;
pid_t gWorkers[kMaxWorkers];

// SIGTERM or SIGINT: the workers go first and are reaped here, so none outlives the command
// (not even as an orphan waiting for init), then the command ends by the signal as it would have.
void StopWithWorkers(int sig) {
  // 0 marks a worker already reaped (never passed on: kill(0) would signal this very group).
  for (int i = 0; i < gWorkerCount; ++i)
    if (gWorkers[i] > 0) kill(gWorkers[i], SIGKILL);
  for (int i = 0; i < gWorkerCount; ++i)
    if (gWorkers[i] > 0) waitpid(gWorkers[i], nullptr, 0);
  // The signal is blocked while its own handler runs, so the raised one is delivered on return,
  // now with the default action. The parent shell thus sees a death by signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

// Restores what the signals did before, when the report returns.
struct StopHandlers {
  // The actions in force before the report, kept for the destructor to put back.
  struct sigaction term {
  }, interrupt{};
  StopHandlers() {
    struct sigaction stop {};
    stop.sa_handler = StopWithWorkers;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, &term);
    sigaction(SIGINT, &stop, &interrupt);
  }
  ~StopHandlers() {
    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    gWorkerCount = 0;
  }
};

}  // namespace

// Returns 0 on success, 2 when the options, scene or report file can't be used from the start, and
// 1 when a worker or the final write fails.
int RunLevelReport(const LevelReportOptions& o, std::ostream& out, std::ostream& err) {
  if (o.seeds < 1) {
    err << "skychain: --seeds must be at least 1\n";
    return 2;
  }
  // No sound card is needed to measure levels.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string error;
  const int count = CountStages(o.dataDir, error);
  if (count < 0) {
    err << "skychain: " << error << "\n";
    return 2;
  }
  // Both ends are inclusive, and a negative last stage means the final one: with 40 stages, -1 and
  // 99 both become 39.
  const int first = std::max(0, o.firstStage);
  const int last = o.lastStage < 0 ? count - 1 : std::min(o.lastStage, count - 1);
  if (count == 0 || first > last) {
    err << "skychain: no stage to play (the game scene has " << count << ")\n";
    return 2;
  }
  std::ofstream jsonFile;
  if (!o.json.empty() && o.json != "-") {
    // Opened before any level is played, so a bad path fails at once and not after the long run.
    jsonFile.open(o.json, std::ios::trunc);
    if (!jsonFile) {
      err << "skychain: cannot write report file " << o.json << "\n";
      return 2;
    }
  }
  std::vector<std::pair<int, int>> tasks;
  for (int stage = first; stage <= last; ++stage)
    for (int seed = 1; seed <= o.seeds; ++seed) tasks.emplace_back(stage, seed);

  // hardware_concurrency may return 0, hence the lower bound of 1. There is at least one task
  // here, so jobs stays positive, as the workers' stride needs.
  int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::min(16u, std::max(1u, std::thread::hardware_concurrency())));
  jobs = std::min<int>(jobs, static_cast<int>(tasks.size()));
  // A forked child copies unflushed stream buffers; emptying them first keeps text from being
  // printed twice.
  std::cout.flush();
  std::cerr.flush();
  // Worker processes, not threads: the game's singletons are one per process.
  std::vector<std::pair<pid_t, int>> workers;
  jobs = std::min(jobs, kMaxWorkers);
  const StopHandlers stopHandlers;
  for (int w = 0; w < jobs; ++w) {
    int fds[2];
    if (pipe(fds) != 0) {
      err << "skychain: cannot start a worker (pipe)\n";
      return 1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      err << "skychain: cannot start a worker (fork)\n";
      return 1;
    }
    if (pid == 0) {
      // A worker ends with the command (SIGTERM or SIGINT to it), not after its share of runs.
      signal(SIGTERM, SIG_DFL);
      signal(SIGINT, SIG_DFL);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died before prctl took effect, no death signal will come; being adopted by
      // init reveals that case.
      if (getppid() == 1) _exit(1);
      close(fds[0]);
      Log::SetConsoleLevel(LogLevel::Error);
      // Tasks are dealt out in turn: with 3 jobs, worker 1 takes tasks 1, 4, 7 and so on. This
      // needs no communication between workers.
      for (std::size_t i = static_cast<std::size_t>(w); i < tasks.size(); i += static_cast<std::size_t>(jobs)) {
        const std::string line = RunLine(PlayStageOnce(o.dataDir, tasks[i].first, tasks[i].second, o.maxSeconds));
        if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
      }
      close(fds[1]);
      _exit(0);
    }
    // The parent must drop its write end, or its read loop would never see end of file.
    close(fds[1]);
    workers.emplace_back(pid, fds[0]);
    // The id is stored before the count rises, so that the handler's loop bound covers filled
    // slots.
    gWorkers[gWorkerCount] = pid;
    gWorkerCount = gWorkerCount + 1;
  }
  std::vector<LevelRun> runs;
  bool failed = false;
  // Pipes are drained one at a time; a later worker whose pipe fills up just blocks in write until
  // its turn.
  for (const auto& [pid, fd] : workers) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    int status = 0;
    // Waiting comes after draining, since a worker blocked on a full pipe could not exit. Its slot
    // is then zeroed because the system may reuse a reaped id.
    waitpid(pid, &status, 0);
    for (int i = 0; i < gWorkerCount; ++i)
      if (gWorkers[i] == pid) gWorkers[i] = 0;
    failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      LevelRun r;
      if (ParseRun(line, r)) runs.push_back(r);
    }
  }
  // Comparing the counts also catches lines that did not parse.
  if (failed || runs.size() != tasks.size()) {
    err << "skychain: a report worker stopped early (" << runs.size() << " of " << tasks.size() << " runs)\n";
    return 1;
  }
  // Runs arrive grouped by worker, so sorting makes their order independent of the number of jobs.
  std::sort(runs.begin(), runs.end(), [](const LevelRun& a, const LevelRun& b) {
    return std::pair(a.stage, a.seed) < std::pair(b.stage, b.seed);
  });
  const std::vector<StageSummary> stages = Summarise(runs, first, last);
  if (o.json == "-") {
    WriteJson(out, stages, runs);
  } else {
    WriteTable(out, stages);
    if (!o.json.empty()) {
      WriteJson(jsonFile, stages, runs);
      // Flushing here brings out write errors, such as a full disk, while they can still be
      // reported.
      if (!jsonFile.flush()) {
        err << "skychain: cannot write report file " << o.json << "\n";
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace sky

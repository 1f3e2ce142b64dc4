#pragma once
// `skychain report`: plays every stage definition with the built-in bot over several seeds and
// tells, per stage, how often the bot clears it, how long a level lasts, how many humans reach the
// end-reward run and what it pays. Level designers tune the difficulty curve against it.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace sky {

struct LevelReportOptions {
  std::string dataDir;
  int seeds = 8;       // runs per stage, seeds 1..seeds
  int jobs = 0;        // worker processes; 0: one per core, at most 16
  int firstStage = 0;  // stage indices to play, inclusive; last < 0: to the end of the list
  int lastStage = -1;
  std::string json;         // "" none, "-" stdout, else a file
  double maxSeconds = 180;  // a run that has not ended by then counts as a failure ("timeout")
};

/// One played level.
struct LevelRun {
  int stage = 0;
  int seed = 0;
  bool cleared = false;
  bool timeout = false;
  double seconds = 0;  // from the start touch to the result panel
  int humans = 0;      // humans that reached the end-reward run (0 on a failure)
  int gems = 0;
  int reward = 0;
  int errors = 0;  // error lines logged during the run
};

/// Plays stage `stage` once with seed `seed` in a fresh engine (preferences in memory).
LevelRun PlayStageOnce(const std::string& dataDir, int stage, int seed, double maxSeconds);

/// The same play, a slice of frames at a time, so a caller that must stay responsive (the
/// browser's editor) can spread it over its own frames; the slices add up to PlayStageOnce's run,
/// frame for frame. Only one may run at a time: the level's singletons are one per process.
class StageRun {
 public:
  StageRun(const std::string& dataDir, int stage, int seed, double maxSeconds);
  ~StageRun();
  StageRun(const StageRun&) = delete;
  StageRun& operator=(const StageRun&) = delete;
  /// Plays up to `frames` more frames; true once the level has ended (or could not start).
  bool Step(std::int64_t frames);
  bool Done() const;
  /// What the run gave, complete once Done().
  LevelRun Result() const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

/// One stage's figures over its runs, as `report` prints them.
struct StageSummary {
  int stage = 0;
  int runs = 0;
  int clears = 0;
  int timeouts = 0;
  int errors = 0;
  double seconds = 0;       // mean over all runs
  double clearSeconds = 0;  // mean over cleared runs
  double humans = 0;        // mean over cleared runs
  double reward = 0;        // mean over cleared runs
  double gems = 0;          // mean over all runs
  double ClearRate() const { return runs ? static_cast<double>(clears) / runs : 0; }
};

/// The summaries of stages `first` to `last` over `runs`.
std::vector<StageSummary> Summarise(const std::vector<LevelRun>& runs, int first, int last);
/// A stage's and a run's objects in the report's JSON, as `report --json` writes them.
std::string StageSummaryJson(const StageSummary& s);
std::string LevelRunJson(const LevelRun& r);

/// The whole report: a table on `out`, JSON where the options say; 0, or 2 on bad data or
/// options (with a one-line reason on `err`), 1 if a worker failed.
int RunLevelReport(const LevelReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sky

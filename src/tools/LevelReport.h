#pragma once
// `skychain report`: plays every stage definition with the built-in bot over several seeds and
// tells, per stage, how often the bot clears it, how long a level lasts, how many humans reach the
// end-reward run and what it pays. Level designers tune the difficulty curve against it.
#include <iosfwd>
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

/// The whole report: a table on `out`, JSON where the options say; 0, or 2 on bad data or
/// options (with a one-line reason on `err`), 1 if a worker failed.
int RunLevelReport(const LevelReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sky

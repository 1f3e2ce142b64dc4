#pragma once
// Replays: every run of `play` records its input, step by step, as an input script in the user
// dir's replays/ folder, headed by what else the run depended on (its seed, the data it read,
// the scene it started in, the preferences it started from) and followed by the level reports
// it wrote. `skychain sim --replay FILE` plays such a file again headless.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "level/StageInitializer.h"
#include "platform/host/InputRecorder.h"
#include "platform/prefs/Prefs.h"
#include "platform/rx/Subscription.h"
#include "platform/scene/Engine.h"

namespace sky {

/// A fingerprint of every file under `dataDir`, names and contents (16 hex digits): runs on the
/// same data version read the same scenes, templates and default configuration.
std::string DataVersion(const std::string& dataDir);

/// A level report as one JSON line (no newline), as `sim --report` writes it.
std::string ReportLine(const LevelReport& r);
/// Whether a replayed report line says what the recorded one said. Fields that a recording made
/// by an older program lacks are not held against the replay; anything else must be equal.
bool SameReport(const std::string& recorded, const std::string& replayed);

/// What a replay file holds besides its input events.
struct ReplayInfo {
  std::string version;      // of the program that recorded it
  std::string dataVersion;  // DataVersion of the data it ran on
  unsigned seed = 1;
  std::string scene;
  bool offline = false;
  std::vector<Prefs::Entry> prefs;
  std::vector<std::string> reports;
  std::int64_t steps = 0;  // 0 when the run did not end cleanly (a crash)
};
/// Reads the '#' lines of a replay file; false with a one-line reason naming the file (and line).
bool ReadReplayInfo(const std::string& path, ReplayInfo& out, std::string& error);

/// Seeds each level driver that appears (the game scene may come after a boot scene) before its
/// first step and passes its level reports on.
class LevelWatch {
 public:
  LevelWatch(unsigned seed, std::function<void(const LevelReport&)> onReport)
      : _seed(seed), _onReport(std::move(onReport)) {}
  /// Before each step.
  void BeforeStep(Engine& engine);

 private:
  unsigned _seed;
  std::function<void(const LevelReport&)> _onReport;
  Ref<StageInitializer> _driver;
  Subscription _reports;
};

/// Records a play run to `userDir`/replays/replay-<time>.txt and keeps the newest kKept files.
class PlayRecording {
 public:
  static constexpr int kKept = 20;

  /// Writes the header; false with a one-line reason (the run can go on unrecorded).
  bool Start(Engine& engine, const std::string& scene, unsigned seed, bool offline, std::string& error);
  /// Before each step, with the step's input queued.
  void BeforeStep(Engine& engine);
  /// Ends the file with the number of steps run; false if the file could not be written whole.
  bool Finish(Engine& engine);
  const std::string& Path() const { return _recorder.Path(); }
  const std::vector<std::string>& Reports() const { return _reports; }

 private:
  InputRecorder _recorder;
  LevelWatch _watch{1, {}};
  std::vector<std::string> _reports;
};

/// A user dir of its own for a replay, removed with everything in it when this goes.
class TempUserDir {
 public:
  TempUserDir() = default;
  ~TempUserDir();
  TempUserDir(const TempUserDir&) = delete;
  TempUserDir& operator=(const TempUserDir&) = delete;
  /// Creates it under the system's temporary dir; false with a one-line reason.
  bool Create(std::string& error);
  const std::string& Path() const { return _path; }

 private:
  std::string _path;
};

/// Replays named replay-*.txt in `dir` beyond the newest `keep` are removed.
void PruneReplays(const std::string& dir, int keep);

}  // namespace sky

#pragma once
// The stage editor's core: the stage definitions of the game scene held as the file the game
// reads, edited one stage at a time, checked with validate's own checks, drawn as `preview`
// draws them and measured by the same bot runs as `report`. The browser's editor page calls it
// through JSON strings (app/EditorWebMain.cpp); the tests call it directly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/LevelReport.h"

namespace sky {

class StageEditor {
 public:
  /// `shippedDir` is the data dir as shipped, only read. `workDir` is the editor's own folder: it
  /// gets a copy of the data dir with the edited scene file ("edited"), and the copies the bot
  /// and the thumbnails play from.
  StageEditor(std::string shippedDir, std::string workDir);
  ~StageEditor();
  StageEditor(const StageEditor&) = delete;
  StageEditor& operator=(const StageEditor&) = delete;

  /// Makes the copies and reads the stage list; false with a one-line reason.
  bool Open(std::string& error);
  /// The data dir holding the edited scene file (what Save writes, as the game reads it).
  std::string EditedDir() const;
  static constexpr const char* kSceneFile = "scenes/GameScene.json";

  // Each call below answers with a JSON object (or array) as text; the shapes are the page's
  // contract and are described where the page's side reads them.
  std::string Stages() const;
  int StageCount() const;
  std::string Stage(int index, bool shipped) const;
  /// Replaces stage `index` with `json`, writes the edited file and validates it.
  std::string SetStage(int index, const std::string& json);
  std::string Validate();
  /// The look (sky and fog) stage `index` is given, which it shares with other stages.
  std::string Look(int index) const;
  /// Replaces that look with `json` (a look entry as the file writes it) and validates.
  std::string SetLook(int index, const std::string& json);
  /// The edited scene file's text; unchanged stages keep the shipped file's bytes.
  std::string SceneFile() const;
  const std::string& ShippedSceneFile() const { return _shippedText; }
  /// Takes `text` as the edited scene file, unless it is not JSON or holds no stage list.
  std::string LoadSceneFile(const std::string& text);
  std::string Reset();
  std::string Schema() const;
  std::string Templates() const;
  const std::vector<std::string>& TemplateNames() const { return _templates; }

  /// The edited stage as `preview --stage N` draws it; RGBA, top row first. False with a reason.
  bool Preview(int stage, int size, std::vector<unsigned char>& rgba, std::string& error);
  /// A block template drawn alone, as the game builds it in a level of that one block.
  bool Thumbnail(const std::string& templateName, int size, std::vector<unsigned char>& rgba, std::string& error);

  /// The bot over seeds 1..`seeds` of stage `stage` (edited data, then shipped data when asked),
  /// played a slice at a time by BotStep.
  std::string BotStart(int stage, int seeds, bool alsoShipped);
  /// Plays for about `milliseconds`, then tells the progress and the figures so far.
  std::string BotStep(double milliseconds);
  std::string BotCancel();
  bool BotRunning() const { return _bot != nullptr && !_bot->finished; }

  /// While the page plays a level, nothing else may build one (the level's singletons).
  void SetPlaying(bool on) { _playing = on; }
  bool Playing() const { return _playing; }
  /// "" when a level may be built now, else what holds it ("play" or "bot").
  std::string Busy() const;

 private:
  struct Doc;
  struct BotJob {
    int stage = 0, seeds = 0;
    bool alsoShipped = false;
    std::vector<std::pair<bool, int>> tasks;  // (shipped, seed)
    std::size_t next = 0;
    std::unique_ptr<StageRun> run;
    std::vector<std::string> runsJson;
    std::vector<LevelRun> editedRuns, shippedRuns;
    std::string edited, shipped;  // summaries once their runs are done
    bool finished = false;
    ~BotJob();
  };
  std::string Validated(bool applied);
  bool WriteEdited(std::string& error);
  std::string BotProgress() const;

  std::string _shippedDir, _workDir;
  std::string _shippedText;
  std::unique_ptr<Doc> _doc, _shipped;
  std::vector<std::string> _templates;
  std::unique_ptr<BotJob> _bot;
  bool _playing = false;
};

}  // namespace sky

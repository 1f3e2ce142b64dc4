// The stage editor's engine in the browser: the same game and tools as the game's page, with the
// data packed into /data and the editor's copies in memory under /editor. The page (editor.html)
// calls the functions below with JSON strings; the editor's core (tools/StageEditor) does the
// work, and this file adds what needs the page: drawing into its canvases and playing a level in
// its play canvas.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "level/ClearPanel.h"
#include "level/ClearedLevel.h"
#include "level/FailurePanel.h"
#include "level/StageGemCounter.h"
#include "level/StageInitializer.h"
#include "platform/core/Log.h"
#include "platform/host/PlayDriver.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "services/GDPRManager.h"
#include "tools/AutoPlayer.h"
#include "tools/RegisterTools.h"
#include "tools/StageEditor.h"

namespace sky {
namespace {

using EJson = nlohmann::ordered_json;

constexpr const char* kDataDir = "/data";
constexpr const char* kWorkDir = "/editor";
// Counted in game steps from `end`; at the 60 steps a second that Seconds() assumes, 90 steps are
// 1.5 seconds.
constexpr int kEndFrames = 90;  // the result panel shows this long before the play returns

// Made by main() before the page is told the editor is ready. Nearly every exported function uses
// it without a null check, so the page must wait for skyEditorReady before calling them.
std::unique_ptr<StageEditor> g_editor;
// What the last call returns to the page (ccall copies it before the next call).
std::string g_answer;

// The pointer returned leads into g_answer, so the next Answer() replaces the text behind it.
const char* Answer(std::string text) {
  g_answer = std::move(text);
  return g_answer.c_str();
}

// The "busy" member appears only when a reason is passed, so the page can tell work in progress
// from a request that was wrong in itself.
const char* Refused(const std::string& why, const std::string& busy = "") {
  EJson out{{"ok", false}, {"error", why}};
  if (!busy.empty()) out["busy"] = busy;
  return Answer(out.dump());
}

// The play's trace lines go to the page (Module.skyEditorTrace, when the page keeps one), where
// its tests read what the player saw.
class PageTraceBuffer : public std::streambuf {
 protected:
  // No put area is ever set, so every character written to the stream arrives here, one at a time.
  // Text is held in _line until its newline; a last line without one is not sent. For eof the 0
  // returned means success, since only eof itself reports failure.
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      EM_ASM(
          {
            if (Module.skyEditorTrace) Module.skyEditorTrace.push(UTF8ToString($0));
          },
          _line.c_str());
      _line.clear();
    } else {
      _line.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  std::string _line;
};

// One level played in the page's play canvas.
struct Play {
  // Member order matters: the stream takes the buffer's address, and destruction runs backwards,
  // so the driver goes before the engine it was built on, and the engine before the stream its
  // trace writes to.
  PageTraceBuffer traceBuffer;
  std::ostream traceStream{&traceBuffer};
  int stage = 0;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<PlayDriver> driver;
  // Points to an object in the engine's scene and is not owned, so it may be read only while
  // `engine` lives.
  StageInitializer* level = nullptr;
  std::unique_ptr<AutoPlayer> bot;
  bool autoplay = false;
  // Step numbers, with -1 for "not yet". With start 120 and end 720 the level lasted (720 - 120) /
  // 60 = 10 seconds; until `end` is set, Seconds() measures up to the current step.
  std::int64_t start = -1, end = -1, steps = 0;
  bool cleared = false, failed = false;
  bool ending = false;  // the play returns after this frame
  std::string reason;

  std::string State() const {
    // A clear wins if both flags are set. "title" covers everything before the level first reached
    // its Running state.
    const char* state = cleared ? "cleared" : failed ? "failed" : start >= 0 ? "running" : "title";
    EJson out{{"playing", true}, {"stage", stage}, {"state", state}, {"seconds", Seconds()}, {"gems", Gems()}};
    return out.dump();
  }
  double Seconds() const {
    if (start < 0) return 0;
    return static_cast<double>((end >= 0 ? end : steps) - start) / 60.0;
  }
  int Gems() const { return StageGemCounter::Singleton ? StageGemCounter::Singleton->GemCount() : 0; }
  std::string Result() const {
    EJson out{{"stage", stage},       {"reason", reason}, {"cleared", cleared},
              {"seconds", Seconds()}, {"gems", Gems()},   {"reward", cleared && level ? level->gemResult : 0}};
    return out.dump();
  }
};
std::unique_ptr<Play> g_play;

// clang-format off
EM_JS(void, SkyEditorListenForEscape, (int on), {
  if (!Module.skyEditorEscape) {
    // Kept on Module because removeEventListener needs the very function object that was added,
    // with the same capture flag; a new closure for each call could not be removed.
    Module.skyEditorEscape = function(e) {
      if (e.key === 'Escape') _SkyEditorPlayEscape();
    };
  }
  if (on)
    document.addEventListener('keydown', Module.skyEditorEscape, true);
  else
    document.removeEventListener('keydown', Module.skyEditorEscape, true);
});
// clang-format on

// Ends the play and tells the page (outside any frame of it).
void EndPlay(const std::string& reason) {
  // Does nothing without a play, so a late or repeated call is harmless. The result must be built
  // before the reset, as it reads the level and the gem counter. The editor stops counting as
  // playing before the page hears of the end, so the page's handler may start another play at
  // once.
  if (!g_play) return;
  // The first reason stands: WatchStep has already stored "cleared" or "failed" when the empty
  // reason from EndPlayLater arrives, or when a stop comes in between.
  if (g_play->reason.empty()) g_play->reason = reason;
  g_play->driver->Stop();
  SkyEditorListenForEscape(0);
  const std::string result = g_play->Result();
  g_play.reset();  // the renderer and its context go with the driver
  g_editor->SetPlaying(false);
  Answer(result);
  EM_ASM(
      {
        if (Module.skyEditorPlayEnded) Module.skyEditorPlayEnded(UTF8ToString($0));
      },
      result.c_str());
}

void EndPlayLater(void*) {
  // The play that asked for this may be gone by now, and even replaced; a new play has `ending`
  // false and is left alone.
  if (g_play && g_play->ending) EndPlay("");
}

// Before each game step: the bot's input, and whether the level has ended.
void WatchStep(Engine& e) {
  // Reached only through the driver's beforeStep hook, and g_play is set before the driver runs.
  Play& p = *g_play;
  ++p.steps;
  if (p.ending) return;
  // The bot exists in every play, so autoplay can be switched on midway. It gives no more input
  // once the level has ended, which leaves the result panel alone.
  if (p.autoplay && p.end < 0) p.bot->BeforeFrame(e);
  if (p.start < 0 && p.level->GetState() == StageInitializer::State::Running) p.start = p.steps;
  // The outcome is read until one panel shows and is then frozen, so a panel that closes later
  // changes neither the result nor the time.
  if (p.end < 0) {
    p.cleared = p.level->_clearPanel && p.level->_clearPanel->IsShown();
    p.failed = p.level->_failurePanel && p.level->_failurePanel->IsShown();
    if (p.cleared || p.failed) p.end = p.steps;
  }
  // A level that ended at step 700 returns at step 790. Setting `ending` makes later steps stop at
  // the check above, so the end is scheduled once.
  if (p.end >= 0 && p.steps - p.end >= kEndFrames) {
    p.ending = true;
    p.reason = p.cleared ? "cleared" : "failed";
    // Deferred because this runs inside a step of the driver, and EndPlay destroys that driver.
    emscripten_async_call(EndPlayLater, nullptr, 0);
  }
}

}  // namespace

extern "C" {

// C linkage gives these functions plain names even inside the namespace, and EMSCRIPTEN_KEEPALIVE
// stops the linker from dropping them though no C++ code calls them.
EMSCRIPTEN_KEEPALIVE const char* SkyEditorStages() { return Answer(g_editor->Stages()); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorGetStage(int index) { return Answer(g_editor->Stage(index, false)); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorGetShippedStage(int index) { return Answer(g_editor->Stage(index, true)); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorSetStage(int index, const char* json) {
  // A null pointer from the page becomes an empty string, since building a std::string from null
  // is undefined.
  return Answer(g_editor->SetStage(index, json ? json : ""));
}
EMSCRIPTEN_KEEPALIVE const char* SkyEditorValidate() { return Answer(g_editor->Validate()); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorGetLook(int stage) { return Answer(g_editor->Look(stage)); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorSetLook(int stage, const char* json) {
  return Answer(g_editor->SetLook(stage, json ? json : ""));
}
EMSCRIPTEN_KEEPALIVE const char* SkyEditorSceneFile() { return Answer(g_editor->SceneFile()); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorShippedSceneFile() { return Answer(g_editor->ShippedSceneFile()); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorLoadSceneFile(const char* text) {
  return Answer(g_editor->LoadSceneFile(text ? text : ""));
}
EMSCRIPTEN_KEEPALIVE const char* SkyEditorReset() { return Answer(g_editor->Reset()); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorSchema() { return Answer(g_editor->Schema()); }
EMSCRIPTEN_KEEPALIVE const char* SkyEditorTemplates() { return Answer(g_editor->Templates()); }

}  // extern "C"

namespace {

// Puts RGBA pixels (top row first) into the 2D canvas with id `canvasId`, sized to them.
EM_JS(int, SkyEditorPutPixels, (const char* canvasId, const unsigned char* rgba, int width, int height), {
  var canvas = document.getElementById(UTF8ToString(canvasId));
  if (!canvas || !canvas.getContext) return 0;
  canvas.width = width;
  canvas.height = height;
  var context = canvas.getContext('2d');
  if (!context) return 0;
  var image = context.createImageData(width, height);
  image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
  context.putImageData(image, 0, 0);
  return 1;
});

const char* Draw(bool ok, const std::vector<unsigned char>& rgba, int size, const char* canvasId,
                 const std::string& error) {
  if (!ok) return Refused(error, g_editor->Busy());
  // Copies size * size * 4 bytes out of wasm memory, so `rgba` must hold that many: 65536 for a
  // size of 128.
  if (!SkyEditorPutPixels(canvasId, rgba.data(), size, size))
    return Refused(std::string("no 2D canvas with id \"") + canvasId + "\"");
  return Answer(EJson{{"ok", true}, {"width", size}, {"height", size}}.dump());
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* SkyEditorDrawPreview(int stage, const char* canvasId, int size) {
  std::vector<unsigned char> rgba;
  std::string error;
  const bool ok = g_editor->Preview(stage, size, rgba, error);
  return Draw(ok, rgba, size, canvasId ? canvasId : "", error);
}

EMSCRIPTEN_KEEPALIVE const char* SkyEditorDrawThumbnail(const char* name, const char* canvasId, int size) {
  std::vector<unsigned char> rgba;
  std::string error;
  const bool ok = g_editor->Thumbnail(name ? name : "", size, rgba, error);
  return Draw(ok, rgba, size, canvasId ? canvasId : "", error);
}

EMSCRIPTEN_KEEPALIVE const char* SkyEditorBotStart(int stage, int seeds, int alsoShipped) {
  return Answer(g_editor->BotStart(stage, seeds, alsoShipped != 0));
}
EMSCRIPTEN_KEEPALIVE const char* SkyEditorBotStep(double milliseconds) {
  return Answer(g_editor->BotStep(milliseconds));
}
EMSCRIPTEN_KEEPALIVE const char* SkyEditorBotCancel() { return Answer(g_editor->BotCancel()); }

EMSCRIPTEN_KEEPALIVE const char* SkyEditorPlay(int stage, int autoplay) {
  // One job at a time: a play is refused while another runs or while the bot is at work, and
  // "busy" names which.
  if (const std::string busy = g_editor->Busy(); !busy.empty())
    return Refused(busy == "play" ? "a stage plays already" : "the bot runs: cancel it or wait", busy);
  // Held locally until nothing can fail any more: each refusal below destroys the half-built play
  // and leaves g_play and the editor's state untouched.
  auto play = std::make_unique<Play>();
  play->stage = stage;
  play->autoplay = autoplay != 0;
  // A returning player on the edited data, nothing kept.
  BootSettings settings;
  settings.dataDir = g_editor->EditedDir();
  settings.headless = false;
  settings.seed = 1;
  const Boot boot(std::move(settings));
  if (!boot.Ok()) return Refused(boot.Errors().front().Format());
  play->engine = std::make_unique<Engine>();
  Engine& engine = *play->engine;
  // Opened before the build and the scene load, so that lines traced during either reach the page
  // too.
  engine.trace.OpenStream(play->traceStream);
  boot.Build(engine);
  // Needs the services that Build sets up, and must be in place before the scene loads.
  engine.Get<PrefsService>().Store().SetInt(GDPRManager::KEY, 0);
  if (!engine.scene.LoadNow("GameScene")) return Refused("cannot load scene GameScene from the edited data");
  play->level = engine.scene.FindObjectOfType<StageInitializer>();
  if (!play->level) return Refused("the game scene has no level driver");
  const int stages = g_editor->StageCount();
  // Stages count from zero: with 20 of them, 0 to 19 are accepted.
  if (stage < 0 || stage >= stages)
    return Refused("stage " + std::to_string(stage) + " is outside 0 to " + std::to_string(stages - 1));
  ClearedLevel::SetValue(stage);
  // Level and bot take the same seed, and the level gets it before its first step.
  play->level->SetSeed(engine.seed);
  play->bot = std::make_unique<AutoPlayer>(engine.seed);
  play->driver = std::make_unique<PlayDriver>(engine);
  PlayOptions options;
  options.beforeStep = [](Engine& e) { WatchStep(e); };
  std::string error;
  if (!play->driver->Open(options, error)) return Refused(error);
  // These three steps come before Run(): WatchStep dereferences g_play, and the editor must count
  // as busy while the play lasts.
  g_play = std::move(play);
  g_editor->SetPlaying(true);
  SkyEditorListenForEscape(1);
  g_play->driver->Run();
  return Answer(EJson{{"ok", true}}.dump());
}

EMSCRIPTEN_KEEPALIVE void SkyEditorPlayAutoplay(int on) {
  // WatchStep reads the flag at each step, so the change counts from the next one; without a play
  // it is ignored.
  if (g_play) g_play->autoplay = on != 0;
}

EMSCRIPTEN_KEEPALIVE const char* SkyEditorPlayState() {
  if (!g_play) return Answer(EJson{{"playing", false}}.dump());
  return Answer(g_play->State());
}

EMSCRIPTEN_KEEPALIVE const char* SkyEditorPlayStop() {
  if (!g_play) return Refused("no stage plays");
  // EndPlay leaves the play's result in g_answer, which is then this call's answer.
  EndPlay("stopped");
  return g_answer.c_str();
}

EMSCRIPTEN_KEEPALIVE void SkyEditorPlayEscape() {
  // Once the level's own end is scheduled, Escape is ignored and that end runs its course.
  if (g_play && !g_play->ending) EndPlay("escape");
}

}  // extern "C"

}  // namespace sky

int main() {
  sky::RegisterToolComponents();
  sky::g_editor = std::make_unique<sky::StageEditor>(sky::kDataDir, sky::kWorkDir);
  std::string error;
  // On failure the page gets a status message and skyEditorReady is not called.
  if (!sky::g_editor->Open(error)) {
    sky::Log::Error("editor: " + error);
    EM_ASM(
        {
          if (Module.setStatus) Module.setStatus('The editor cannot start: ' + UTF8ToString($0));
        },
        error.c_str());
    return 1;
  }
  EM_ASM({
    if (Module.skyEditorReady) Module.skyEditorReady();
  });
  // Leaves main() without shutting the runtime down, so g_editor and the exported functions stay
  // usable for the page's calls.
  emscripten_exit_with_live_runtime();
}

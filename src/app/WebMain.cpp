// The browser build's entry: the page's data is packed into /data, the user dir lives in
// IndexedDB (mounted at /user and loaded before the game starts), and the game plays in the
// page's canvas from the loading scene, one frame per animation frame.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <streambuf>
#include <string>

#include "game/Boot.h"
#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
#include "platform/host/PlayDriver.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "tools/AutoPlayer.h"
#include "tools/RegisterTools.h"

namespace sky {
namespace {

constexpr const char* kDataDir = "/data";
constexpr const char* kUserDir = "/user";

// Trace lines go to the page (window.skyTrace), where tests and the console read them.
class PageTraceBuffer : public std::streambuf {
 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      EM_ASM({ window.skyTrace.push(UTF8ToString($0)); }, _line.c_str());
      _line.clear();
    } else {
      _line.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  std::string _line;
};

struct WebGame {
  PageTraceBuffer traceBuffer;
  std::ostream traceStream{&traceBuffer};
  std::unique_ptr<Engine> engine;
  std::unique_ptr<PlayDriver> driver;
  AutoPlayer bot{1};
  bool autoplay = false;
  double lastCheck = -1e9;  // real seconds (emscripten_get_now)
  double lastCopy = -1e9;
  // The user dir as the last copy to IndexedDB began: its stamp, and the second it was taken in.
  std::uintmax_t copiedStamp = 0;
  std::time_t copiedAt = 0;
};

// Lives as long as the page: the main loop never returns to main().
WebGame* g_game = nullptr;

struct UserDirState {
  std::uintmax_t stamp = 0;
  std::time_t newest = 0;  // the newest file's modification time
};

// A stamp of the user dir's files (sizes and times): when it changes, IndexedDB gets a copy.
// Times are whole seconds here and the store's journal keeps its size once it has wrapped, so a
// change in the second the stamp was taken can leave it as it was (see CopyIsCurrent).
UserDirState ReadUserDir() {
  UserDirState state;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kUserDir, ec)) {
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0) continue;
    state.stamp =
        state.stamp * 31 + static_cast<std::uintmax_t>(st.st_size) * 7 + static_cast<std::uintmax_t>(st.st_mtime);
    state.newest = std::max(state.newest, st.st_mtime);
  }
  return state;
}

// True when the last copy began with the user dir as it is now: the same stamp, and no file
// changed in the second that stamp was taken (such a change may not show in it).
bool CopyIsCurrent(const UserDirState& now) {
  return now.stamp == g_game->copiedStamp && now.newest < g_game->copiedAt;
}

// Checked four times a second of real time (frames may be long: loading a level, a slow
// machine); a copy begins at once when the last began over a second ago, so the last change
// before the player leaves is not left waiting. The store commits every change to /user itself.
void SyncUserDir() {
  const double now = emscripten_get_now() / 1000.0;
  if (now - g_game->lastCheck < 0.25 || now - g_game->lastCopy < 1.0) return;
  g_game->lastCheck = now;
  const UserDirState state = ReadUserDir();
  if (CopyIsCurrent(state)) return;
  g_game->copiedStamp = state.stamp;
  g_game->copiedAt = std::time(nullptr);
  g_game->lastCopy = now;
  EM_ASM({ Module.skySaveProgress(); });
}

void Fail(const std::string& why) {
  Log::Error(why);
  EM_ASM({ Module.setStatus('The game cannot start: ' + UTF8ToString($0)); }, why.c_str());
}

}  // namespace

// Called from the page once IndexedDB has filled /user (or could not: then /user starts empty).
extern "C" EMSCRIPTEN_KEEPALIVE void SkyStart() {
  RegisterToolComponents();
  BootSettings settings;
  settings.dataDir = kDataDir;
  settings.userDir = kUserDir;
  settings.headless = false;
  // A new game every start, as on the desktop.
  settings.seed = std::random_device{}();
  const Boot boot(std::move(settings));
  if (!boot.Ok()) {
    for (const DataError& e : boot.Errors()) Fail(e.Format());
    return;
  }
  g_game = new WebGame();
  g_game->engine = std::make_unique<Engine>();
  Engine& engine = *g_game->engine;
  engine.trace.OpenStream(g_game->traceStream);
  boot.Build(engine);
  g_game->driver = std::make_unique<PlayDriver>(engine);
  PlayOptions options;
  options.screenshotDir = std::string(kUserDir) + "/screenshots";
  options.beforeStep = [](Engine& e) {
    if (g_game->autoplay) g_game->bot.BeforeFrame(e);
  };
  engine.AddHook(FrameStage::EndOfFrame, [] { SyncUserDir(); });
  std::string error;
  if (!g_game->driver->Open(options, error)) return Fail(error);
  const char* scene = DataFileExists(kDataDir, "scenes/LoadingScene.json") ? "LoadingScene" : "GameScene";
  if (!engine.scene.LoadNow(scene)) return Fail(std::string("cannot load scene ") + scene);
  EM_ASM({
    Module.setStatus("");
    if (Module.skyStarted) Module.skyStarted();
  });
  g_game->driver->Run();
}

// For the page and its tests: lets the built-in bot play (1) or hands the game back (0).
extern "C" EMSCRIPTEN_KEEPALIVE void SkyAutoplay(int on) {
  if (g_game) g_game->autoplay = on != 0;
}

// For the page: the screen's safe-area insets (env(safe-area-inset-*)) in canvas pixels, which
// the UI keeps inside. Negative values count as 0.
extern "C" EMSCRIPTEN_KEEPALIVE void SkySetSafeArea(float left, float top, float right, float bottom) {
  if (!g_game || !g_game->engine) return;
  const auto px = [](float v) { return v > 0 ? v : 0.0f; };
  g_game->engine->safeArea = {px(left), px(right), px(top), px(bottom)};
}

// For the page and its tests: a stored integer preference (the coin total...), or -1.
extern "C" EMSCRIPTEN_KEEPALIVE int SkyPrefInt(const char* key) { return PrefsService::Current().GetInt(key, -1); }

// For the page and its tests: 1 when IndexedDB holds the user dir as it is now (its last copy
// began after the last change and has ended well), so a reload or a closed tab loses nothing.
extern "C" EMSCRIPTEN_KEEPALIVE int SkyProgressSaved() {
  if (!g_game || !CopyIsCurrent(ReadUserDir())) return 0;
  return EM_ASM_INT({ return Module.skyProgressSaved() ? 1 : 0; });
}

}  // namespace sky

// The user dir is IndexedDB-backed: load it, then start. Later writes go back when the user dir
// changed (a second apart at least), and when the page is hidden. A browser that cannot open
// IndexedDB (private windows, blocked storage) gets one warning and a game that starts from
// defaults and keeps nothing.
EM_JS(void, SkyMountUserDir, (), {
  FS.mkdir('/user');
  FS.mount(IDBFS, {}, '/user');
  var store = {usable : true, saving : false, again : false, warned : false, failed : false};
  Module.skyProgressSaved = function() { return store.usable && !store.saving && !store.again && !store.failed; };
  Module.skySaveProgress = function() {
    if (!store.usable) return;
    if (store.saving) {
      store.again = true;
      return;
    }
    store.saving = true;
    FS.syncfs(
        false, function(err) {
          store.saving = false;
          store.failed = !!err;
          if (err && !store.warned) {
            store.warned = true;
            console.warn('skychain: progress could not be saved in this browser: ' + err);
          }
          if (store.again) {
            store.again = false;
            Module.skySaveProgress();
          }
        });
  };
  document.addEventListener(
      'visibilitychange', function() {
        if (document.hidden) Module.skySaveProgress();
      });
  Module.setStatus('Loading saved progress…');
  var started = false;
  var start = function() {
    if (started) return;
    started = true;
    Module.ccall('SkyStart', null, [], []);
  };
  try {
    FS.syncfs(
        true, function(err) {
          if (err) {
            store.usable = false;
            console.warn('skychain: saved progress cannot be read in this browser (' + err +
                         '); playing from the start, nothing will be kept');
          }
          start();
        });
  } catch (err) {
    store.usable = false;
    console.warn('skychain: saved progress cannot be read in this browser (' + err +
                 '); playing from the start, nothing will be kept');
    start();
  }
});

int main() {
  SkyMountUserDir();
  emscripten_exit_with_live_runtime();
}

// The browser build's entry: the page's data is packed into /data, the user dir lives in
// IndexedDB (mounted at /user and loaded before the game starts), and the game plays in the
// page's canvas from the loading scene, one frame per animation frame.
#include <emscripten.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <streambuf>
#include <string>

#include "app/AutoPlayer.h"
#include "app/GameRegistry.h"
#include "platform/app/PlayDriver.h"
#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"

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
  double sinceSync = 0;
  std::uintmax_t storeStamp = 0;
};

// Lives as long as the page: the main loop never returns to main().
WebGame* g_game = nullptr;

// A stamp of the user dir's files (sizes and times): when it changes, IndexedDB gets a copy.
std::uintmax_t UserDirStamp() {
  std::uintmax_t stamp = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kUserDir, ec)) {
    struct stat st {};
    if (stat(entry.path().c_str(), &st) != 0) continue;
    stamp = stamp * 31 + static_cast<std::uintmax_t>(st.st_size) * 7 + static_cast<std::uintmax_t>(st.st_mtime);
  }
  return stamp;
}

// Once a second at most: the store commits on every change, the copy to IndexedDB need not.
void SyncUserDir(float realDelta) {
  g_game->sinceSync += realDelta;
  if (g_game->sinceSync < 1.0) return;
  g_game->sinceSync = 0;
  const std::uintmax_t stamp = UserDirStamp();
  if (stamp == g_game->storeStamp) return;
  g_game->storeStamp = stamp;
  EM_ASM({
    FS.syncfs(false, function(err) {
      if (err) console.warn('skychain: progress could not be saved: ' + err);
    });
  });
}

void Fail(const std::string& why) {
  Log::Error(why);
  EM_ASM({ Module.setStatus('The game cannot start: ' + UTF8ToString($0)); }, why.c_str());
}

}  // namespace

// Called from the page once IndexedDB has filled /user.
extern "C" EMSCRIPTEN_KEEPALIVE void SkyStart() {
  RegisterGameComponents();
  g_game = new WebGame();
  DeploymentConfig config;
  std::vector<DataError> errors;
  if (!LoadDeploymentConfig(kDataDir, "", config, errors)) {
    for (const DataError& e : errors) Fail(e.Format());
    return;
  }
  g_game->engine = std::make_unique<Engine>();
  Engine& engine = *g_game->engine;
  engine.trace.OpenStream(g_game->traceStream);
  engine.dataDir = kDataDir;
  engine.userDir = kUserDir;
  engine.SetConfig(config);
  InstallSceneLoader(engine);
  g_game->driver = std::make_unique<PlayDriver>(engine);
  PlayOptions options;
  options.screenshotDir = std::string(kUserDir) + "/screenshots";
  options.beforeStep = [](Engine& e) {
    if (g_game->autoplay) g_game->bot.BeforeFrame(e);
  };
  engine.AddHook(FrameStage::EndOfFrame, [&engine] { SyncUserDir(engine.time.UnscaledDeltaTime()); });
  std::string error;
  if (!g_game->driver->Open(options, error)) return Fail(error);
  const char* scene = DataFileExists(kDataDir, "scenes/LoadingScene.json") ? "LoadingScene" : "GameScene";
  if (!engine.scene.LoadNow(scene)) return Fail(std::string("cannot load scene ") + scene);
  EM_ASM({ Module.setStatus(''); });
  g_game->driver->Run();
}

// For the page and its tests: lets the built-in bot play (1) or hands the game back (0).
extern "C" EMSCRIPTEN_KEEPALIVE void SkyAutoplay(int on) {
  if (g_game) g_game->autoplay = on != 0;
}

// For the page and its tests: a stored integer preference (the coin total...), or -1.
extern "C" EMSCRIPTEN_KEEPALIVE int SkyPrefInt(const char* key) {
  return PrefsService::Current().GetInt(key, -1);
}

}  // namespace sky

int main() {
  // The user dir is IndexedDB-backed: load it, then start. Later writes are synced back by the
  // preferences store after each commit that matters, and when the page is hidden.
  EM_ASM({
    FS.mkdir('/user');
    FS.mount(IDBFS, {}, '/user');
    Module.setStatus('Loading saved progress…');
    FS.syncfs(
        true, function(err) {
          if (err) console.warn('skychain: saved progress could not be read: ' + err);
          Module.ccall('SkyStart', null, [], []);
        });
  });
  emscripten_exit_with_live_runtime();
}

// The browser build's entry: the page's data is packed into /data, the user dir lives in
// IndexedDB (mounted at /user and loaded before the game starts), and the game plays in the
// page's canvas from the loading scene, one frame per animation frame.
#include <emscripten.h>

#include <memory>
#include <streambuf>
#include <string>

#include "app/Boot.h"
#include "app/GameRegistry.h"
#include "platform/app/PlayDriver.h"
#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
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
  std::unique_ptr<Boot> boot;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<PlayDriver> driver;
};

// Lives as long as the page: the main loop never returns to main().
WebGame* g_game = nullptr;

void Fail(const std::string& why) {
  Log::Error(why);
  EM_ASM({ Module.setStatus('The game cannot start: ' + UTF8ToString($0)); }, why.c_str());
}

}  // namespace

// Called from the page once IndexedDB has filled /user.
extern "C" EMSCRIPTEN_KEEPALIVE void SkyStart() {
  RegisterGameComponents();
  g_game = new WebGame();
  BootSettings settings;
  settings.dataDir = kDataDir;
  settings.userDir = kUserDir;
  settings.headless = false;
  g_game->boot = std::make_unique<Boot>(settings);
  if (!g_game->boot->Ok()) {
    for (const DataError& e : g_game->boot->Errors()) Fail(e.Format());
    return;
  }
  g_game->engine = std::make_unique<Engine>();
  Engine& engine = *g_game->engine;
  engine.trace.OpenStream(g_game->traceStream);
  g_game->boot->Build(engine);
  g_game->driver = std::make_unique<PlayDriver>(engine);
  PlayOptions options;
  options.screenshotDir = std::string(kUserDir) + "/screenshots";
  std::string error;
  if (!g_game->driver->Open(options, error)) return Fail(error);
  const char* scene = DataFileExists(kDataDir, "scenes/LoadingScene.json") ? "LoadingScene" : "GameScene";
  if (!engine.scene.LoadNow(scene)) return Fail(std::string("cannot load scene ") + scene);
  EM_ASM({ Module.setStatus(''); });
  g_game->driver->Run();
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

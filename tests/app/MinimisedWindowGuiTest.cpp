// The real window on a display server (under xvfb-run), unmapped from outside as a window
// manager does when it minimises a window: the level stands still until the window is back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "game/Boot.h"
#include "level/StageInitializer.h"
#include "platform/host/PlayDriver.h"
#include "platform/host/Window.h"
#include "platform/prefs/PrefsService.h"
#include "player/PlayerGroup.h"
#include "support/TempDir.h"
// Last: X11's headers define macros (None, Bool, True...) that clash with the others'.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace sky {
namespace {

// Steps the driver, one display frame of a step each, until `done` or `limit` frames.
template <class Done>
bool StepUntil(PlayDriver& driver, Done&& done, int limit = 600) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    SDL_Delay(2);  // the X server's replies come in their own time
    if (!driver.Step(1 / 60.f)) return false;
  }
  return done();
}

std::int64_t AppEvents(const Engine& engine, const char* event) {
  std::int64_t n = 0;
  for (const TraceRecord& r : engine.trace.RecordsOfType("app"))
    if (r.Str("event") == event) ++n;
  return n;
}

TEST(MinimisedWindow, TheLevelStandsStillWhileTheWindowIsAway) {
  if (!HasDisplay()) GTEST_SKIP() << "needs a display: runs under xvfb-run";
  test::TempDir dir;
  Engine engine;
  ASSERT_TRUE(BootEngine(
      engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("player"), .headless = false, .seed = 11}));
  engine.trace.Capture();
  PlayOptions options;
  options.vsync = false;
  options.width = 270;  // a small window draws fast on a software renderer
  options.height = 480;
  PlayDriver driver(engine);
  std::string error;
  ASSERT_TRUE(driver.Open(options, error)) << error;
  engine.Get<PrefsService>().Store().SetInt("GDPR_OK", 1);
  ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
  auto* level = engine.scene.FindObjectOfType<StageInitializer>();
  ASSERT_NE(level, nullptr);

  // The mouse touches to start; the level runs.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(driver.Step(1 / 60.f));
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 135;
    e.button.y = 300;
    SDL_PushEvent(&e);
  }
  ASSERT_TRUE(StepUntil(driver, [&] { return level->GetState() == StageInitializer::State::Running; }));
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(driver.Step(1 / 60.f));

  // Another client of the display takes the window off the screen, as a window manager would.
  SDL_Window* shown = SDL_GL_GetCurrentWindow();
  ASSERT_NE(shown, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(shown, &info)) << SDL_GetError();
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XUnmapWindow(other, info.info.x11.window);
  XSync(other, 0);
  ASSERT_TRUE(StepUntil(driver, [&] { return AppEvents(engine, "background") == 1; }));
  EXPECT_TRUE(driver.GetWindow()->IsMinimized());
  const double gameTime = engine.time.GameTime();
  const std::int64_t frame = engine.time.FrameCount();
  const Vec3 group = level->_playerGroup->GetNode().Position();
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_EQ(engine.time.FrameCount(), frame + 120) << "the frames count";
  EXPECT_EQ(engine.time.GameTime(), gameTime) << "the level's steps stopped";
  EXPECT_EQ(level->_playerGroup->GetNode().Position(), group);

  // Back on the screen, the level goes on from where it stood.
  XMapWindow(other, info.info.x11.window);
  XSync(other, 0);
  XCloseDisplay(other);
  ASSERT_TRUE(StepUntil(driver, [&] { return AppEvents(engine, "foreground") == 1; }));
  EXPECT_FALSE(driver.GetWindow()->IsMinimized());
  const double back = engine.time.GameTime();
  EXPECT_NEAR(back, gameTime, 2 / 60.0 + 1e-6) << "the frame of the return runs, no more";
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_NEAR(engine.time.GameTime() - back, 30 / 60.0, 1e-6);
  EXPECT_NE(level->_playerGroup->GetNode().Position(), group);
}

}  // namespace
}  // namespace sky

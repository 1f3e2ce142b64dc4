#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/data/SceneLoader.h"
#include "platform/host/PlayDriver.h"
#include "platform/host/Window.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Toast.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Records pointer events of a full-screen element below the scene's UI.
class Pad : public Component, public IPointerHandler {
 public:
  std::vector<std::string> log;
  void OnPointerDown(const PointerEventData& d) override { log.push_back("down" + Id(d)); }
  void OnDrag(const PointerEventData& d) override {
    if (log.empty() || log.back() != "drag" + Id(d)) log.push_back("drag" + Id(d));
  }
  void OnPointerUp(const PointerEventData& d) override { log.push_back("up" + Id(d)); }

 private:
  static std::string Id(const PointerEventData& d) { return d.pointerId == kKeyboardPointerId ? ":keys" : ":mouse"; }
};

void Push(Uint32 type, SDL_Keycode key = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}
void PushMouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  e.button.which = 0;
  SDL_PushEvent(&e);
}
void PushWindow(Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

// The play-mode window on a real display server (run under xvfb-run); skipped without one.
TEST(PlayWindow, OpensPortraitAndTurnsWindowEventsIntoGameInput) {
  if (!HasDisplay()) GTEST_SKIP() << "needs a display: runs under xvfb-run";
  test::TempDir dir;
  Engine engine;
  engine.trace.Capture();
  PlayDriver driver(engine);
  PlayOptions o;
  o.screenshotDir = dir.File("shots");
  o.vsync = false;
  std::string error;
  ASSERT_TRUE(driver.Open(o, error)) << error;
  EXPECT_FALSE(engine.headless);
  EXPECT_EQ(engine.screenSize, Vec2(540, 960));
  ASSERT_TRUE(LoadScene(engine.scene, SKY_SOURCE_DATA_DIR, "RenderTest", &error)) << error;
  Node& under = engine.scene.CreateNode("Under");
  under.AddComponent<Canvas>().SetSortOrder(-1);
  auto& rt = engine.scene.CreateNode("Pad", &under).AddComponent<RectTransform>();
  rt.SetAnchors({0, 0}, {1, 1});
  rt.SetSizeDelta({0, 0});
  Pad& pad = rt.GetNode().AddComponent<Pad>();
  ASSERT_TRUE(driver.Step(1 / 60.f));

  // The play button (640x190 canvas units, 180 above the bottom) is clicked through the mouse.
  PushMouse(SDL_MOUSEBUTTONDOWN, 270, 960 - 137);
  PushMouse(SDL_MOUSEBUTTONUP, 270, 960 - 137);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_EQ(engine.trace.RecordsOfType("click").size(), 1u);

  // Arrow keys drag the pad as a finger would; a mouse drag on empty screen reaches it too.
  Push(SDL_KEYDOWN, SDLK_LEFT);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.Step(1 / 60.f));
  Push(SDL_KEYUP, SDLK_LEFT);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  ASSERT_TRUE(driver.Step(1 / 60.f));
  PushMouse(SDL_MOUSEBUTTONDOWN, 270, 500);
  PushMouse(SDL_MOUSEBUTTONUP, 270, 500);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_EQ(pad.log, (std::vector<std::string>{"down:keys", "drag:keys", "up:keys", "down:mouse", "up:mouse"}));

  // Focus loss and its return are the game going to the background and back.
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  const auto app = engine.trace.RecordsOfType("app");
  ASSERT_EQ(app.size(), 2u);
  EXPECT_EQ(app[0].Str("event"), "background");
  EXPECT_EQ(app[1].Str("event"), "foreground");

  // F12 writes a screenshot of the next frame.
  Push(SDL_KEYDOWN, SDLK_F12);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  ASSERT_EQ(engine.trace.RecordsOfType("screenshot").size(), 1u);
  EXPECT_EQ(driver.GetRenderer()->ScreenshotsWritten(), 1);
  EXPECT_FALSE(std::filesystem::is_empty(dir.File("shots")));
  // Once written, a toast names the file for a moment, then goes.
  ASSERT_TRUE(driver.Step(1 / 60.f));
  const auto toast = [&] {
    std::vector<std::string> said;
    for (const TraceRecord& r : engine.trace.RecordsOfType("text"))
      if (r.Str("node") == Toast::kLabelPath) said.push_back(r.Str("text"));
    return said;
  };
  ASSERT_EQ(toast().size(), 1u);
  EXPECT_TRUE(toast()[0].starts_with("Screenshot saved: skychain-")) << toast()[0];
  EXPECT_TRUE(toast()[0].ends_with(".png")) << toast()[0];
  for (int i = 0; i < 3 * 60 && toast().size() < 2; ++i) ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_EQ(toast(), (std::vector<std::string>{toast()[0], ""}));

  // F11 toggles fullscreen; resizing the window resizes the screen the game sees.
  Push(SDL_KEYDOWN, SDLK_F11);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_TRUE(driver.GetWindow()->IsFullscreen());
  Push(SDL_KEYDOWN, SDLK_F11);
  ASSERT_TRUE(driver.Step(1 / 60.f));
  EXPECT_FALSE(driver.GetWindow()->IsFullscreen());
  // The driver's window holds the current context, as the player's desktop would resize it.
  SDL_Window* shown = SDL_GL_GetCurrentWindow();
  ASSERT_NE(shown, nullptr);
  SDL_SetWindowSize(shown, 600, 1000);
  for (int i = 0; i < 20 && engine.screenSize != Vec2(600, 1000); ++i) {
    SDL_Delay(10);
    ASSERT_TRUE(driver.Step(1 / 60.f));
  }
  EXPECT_EQ(engine.screenSize, Vec2(600, 1000));

  // Closing the window ends the run.
  PushWindow(SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(driver.Step(1 / 60.f));
}

}  // namespace
}  // namespace sky

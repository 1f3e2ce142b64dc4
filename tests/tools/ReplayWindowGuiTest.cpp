// A run played in a real window with the mouse (under xvfb-run), recorded as play records every
// run, replays headless to the same level result, report line for report line.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/Boot.h"
#include "platform/host/PlayDriver.h"
#include "platform/host/Window.h"
#include "platform/prefs/PrefsService.h"
#include "platform/ui/UiSystem.h"
#include "support/TempDir.h"
#include "tools/Replay.h"

namespace sky {
namespace {

void PushMouse(Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = static_cast<Sint32>(x);
    e.motion.y = static_cast<Sint32>(y);
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(y);
  }
  SDL_PushEvent(&e);
}

// The centre of the result button on screen, in window coordinates, if one is up.
bool ResultButtonAt(Engine& engine, Vec2& at) {
  for (const char* path : {"Canvas/FailurePanel/Window/RetryButton", "Canvas/ClearPanel/Window/NextButton"}) {
    const Node* node = engine.scene.Find(path);
    if (!node || !node->ActiveInHierarchy()) continue;
    Vec2 screen;
    engine.Get<UiSystem>().CoveringElement(*node, &screen);
    at = {screen.x, engine.screenSize.y - screen.y};
    return true;
  }
  return false;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ReplayWindow, MouseRunReplaysToTheSameLevelResult) {
  if (!HasDisplay()) GTEST_SKIP() << "needs a display: runs under xvfb-run";
  test::TempDir dir;
  std::string error;
  Engine engine;
  const unsigned seed = 1234567;
  // As play boots: windowed, asynchronous results landing when they arrive.
  ASSERT_TRUE(BootEngine(
      engine, {.dataDir = SKY_SOURCE_DATA_DIR, .userDir = dir.File("player"), .headless = false, .seed = seed}));
  PlayRecording recording;
  PlayOptions options;
  options.vsync = false;
  options.width = 270;  // a small window draws fast on a software renderer
  options.height = 480;
  options.beforeStep = [&](Engine& e) { recording.BeforeStep(e); };
  PlayDriver driver(engine);
  ASSERT_TRUE(driver.Open(options, error)) << error;
  // A returning player, past the consent screen; the replay starts from the same preferences.
  engine.Get<PrefsService>().Store().SetInt("GDPR_OK", 1);
  ASSERT_TRUE(recording.Start(engine, "GameScene", seed, false, error)) << error;
  ASSERT_TRUE(engine.scene.LoadNow("GameScene"));

  // Uneven display frames, so that steps and frames never line up; the mouse touches to start,
  // sways sideways with the button held, lets go when the level ends and presses its button.
  const float frames[] = {1 / 30.f, 1 / 144.f, 1 / 60.f, 1 / 45.f, 1 / 144.f};
  bool down = false;
  int shownFor = 0;
  for (int f = 0; f < 4000 && recording.Reports().empty(); ++f) {
    Vec2 button;
    if (ResultButtonAt(engine, button)) {
      if (down) PushMouse(SDL_MOUSEBUTTONUP, 135, 300);
      down = false;
      if (++shownFor == 20) {
        PushMouse(SDL_MOUSEBUTTONDOWN, button.x, button.y);
        PushMouse(SDL_MOUSEBUTTONUP, button.x, button.y);
      }
    } else if (f == 15) {
      PushMouse(SDL_MOUSEBUTTONDOWN, 135, 300);
      down = true;
    } else if (down && f % 2 == 0) {
      PushMouse(SDL_MOUSEMOTION, 135 + 75 * std::sin(static_cast<float>(f) * 0.03f), 300);
    }
    ASSERT_TRUE(driver.Step(frames[f % 5]));
  }
  ASSERT_EQ(recording.Reports().size(), 1u) << "the level was not left";
  for (int f = 0; f < 10; ++f) ASSERT_TRUE(driver.Step(1 / 60.f));
  const std::string replay = recording.Path();
  ASSERT_TRUE(recording.Finish(engine));
  const std::vector<std::string> recorded = Lines(replay);
  EXPECT_GT(std::count_if(recorded.begin(), recorded.end(),
                          [](const std::string& l) { return l.find(" drag ") != std::string::npos; }),
            20);

  // Played again headless, in a user dir of its own: the same report, and nothing else.
  const std::string command = std::string(SKY_BINARY_DIR) + "/src/skychain sim --replay " + replay + " --data " +
                              SKY_SOURCE_DATA_DIR + " --report " + dir.File("replayed.txt") + " 2>" +
                              dir.File("stderr.txt");
  EXPECT_EQ(std::system(command.c_str()), 0) << testing::PrintToString(Lines(dir.File("stderr.txt")));
  EXPECT_EQ(Lines(dir.File("replayed.txt")), recording.Reports());
}

}  // namespace
}  // namespace sky

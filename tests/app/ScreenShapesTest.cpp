// The shipped game on the screens players hold: tall and short phones, landscape, a thin desktop
// window. The panels fit, the UI keeps inside the safe area, and the pole the chain hangs from
// stays on screen from end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/StageInitializer.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/SceneLoader.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/ui/UiSystem.h"
#include "player/PlayerGroup.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// The rect of the UI node at `path` in screen pixels.
UiRect OnScreen(Engine& engine, const std::string& path) {
  const Node* node = engine.scene.Find(path);
  EXPECT_NE(node, nullptr) << path;
  UiRect rect;
  if (!node || !engine.Get<UiSystem>().RectOf(*node, rect)) return {};
  const Canvas* canvas = nullptr;
  // The nearest Canvas counts, starting with the node itself and then going up through its
  // parents; its scale factor for this screen size turns the rect from canvas units into pixels.
  for (const Node* n = node; n && !canvas; n = n->Parent()) canvas = n->GetComponent<Canvas>();
  return rect.Scaled(canvas->ScaleFactor(engine.screenSize));
}

bool Inside(const UiRect& inner, const UiRect& outer) {
  // Half a pixel of slack on each side absorbs float rounding from the scaling: an edge at -0.4
  // against 0 still passes, one at -0.6 fails.
  const float slack = 0.5f;
  return inner.min.x >= outer.min.x - slack && inner.min.y >= outer.min.y - slack &&
         inner.max.x <= outer.max.x + slack && inner.max.y <= outer.max.y + slack;
}

TEST(ScreenShapes, PanelsFitTheUiKeepsToTheSafeAreaAndThePoleStaysOnScreen) {
  struct Case {
    Vec2 screen;
    Engine::Insets safe;
  };
  // The insets run left, right, top, bottom, in screen pixels.
  const Case cases[] = {
      {{1080, 1920}, {}}, {{1080, 2340}, {0, 0, 130, 90}},  // a notch above, the home bar below
      {{1080, 2520}, {}}, {{2340, 1080}, {130, 130, 0, 60}},
      {{1920, 1080}, {}}, {{360, 900}, {}},  // a thin desktop window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.screen.x)) + "x" + std::to_string(static_cast<int>(c.screen.y)));
    // A fresh user dir and engine for each screen: consent accepted on one screen must not carry
    // over, or the next would have no consent panel to measure.
    test::TempDir dir;
    Engine engine;
    DeploymentConfig config;
    std::vector<DataError> errors;
    ASSERT_TRUE(LoadDeploymentConfig(SKY_SOURCE_DATA_DIR, "", config, errors));
    engine.SetConfig(config);
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = dir.Path();
    // Screen size and safe area are set before the scene loads, so its very first frame already
    // has this shape.
    engine.screenSize = c.screen;
    engine.safeArea = c.safe;
    InstallSceneLoader(engine);
    ASSERT_TRUE(engine.scene.LoadNow("GameScene"));
    engine.RunFrames(5);
    // Screen y grows upwards, so the bottom inset raises the minimum and the top inset lowers the
    // maximum: 1080x2340 with 130 above and 90 below gives (0, 90) to (1080, 2210).
    const UiRect safe{{c.safe.left, c.safe.bottom}, {c.screen.x - c.safe.right, c.screen.y - c.safe.top}};
    EXPECT_TRUE(Inside(OnScreen(engine, "Consent/Window"), safe)) << "the consent panel fits";

    engine.input.clicks.push_back("Consent/Window/OKButton");
    engine.RunFrames(60);
    EXPECT_TRUE(Inside(OnScreen(engine, "Canvas/Settings/OpenButton"), safe));
    EXPECT_TRUE(Inside(OnScreen(engine, "Canvas/Title/Hint"), safe));
    // On 1080x1920 this is (540, 1152). Press and release go into separate frames, and the touch
    // starts the level, which the Running check below confirms.
    const Vec2 middle = c.screen * Vec2(0.5f, 0.6f);
    engine.input.pointers.push_back({PointerPhase::Down, middle, 0});
    engine.RunFrames(1);
    engine.input.pointers.push_back({PointerPhase::Up, middle, 0});
    engine.RunFrames(60);
    auto* level = engine.scene.FindObjectOfType<StageInitializer>();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetState(), StageInitializer::State::Running);
    // The pole's end caps are looked up under the parent of the player group's node, not under the
    // group itself.
    const Node* body = level->_playerGroup->GetNode().Parent();
    ASSERT_NE(body, nullptr);
    const Camera* camera = engine.scene.FindObjectOfType<Camera>();
    ASSERT_NE(camera, nullptr);
    for (const char* cap : {"CapL", "CapR"}) {
      const Node* end = body->Find(cap);
      ASSERT_NE(end, nullptr) << cap;
      const Vec3 at = camera->WorldToScreenPoint(end->Position(), engine.screenSize);
      EXPECT_GT(at.x, 0) << cap;
      EXPECT_LT(at.x, c.screen.x) << cap;
      EXPECT_GT(at.y, 0) << cap;
      EXPECT_LT(at.y, c.screen.y) << cap;
    }
  }
}

}  // namespace
}  // namespace sky

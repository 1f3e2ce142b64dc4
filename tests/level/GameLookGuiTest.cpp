// How the game scene looks at three moments, drawn offscreen and read back from the pixels: the
// multiplier staircase with its labels, the settings panel open over the level, and a chain of
// five passing an obstruction beam.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "level/EndRewardBlock.h"
#include "level/GameSceneOnScreen.h"
#include "level/StageBlock.h"
#include "level/StageDataListM.h"
#include "platform/anim/Animator.h"
#include "platform/data/Spawn.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/TextMesh.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "player/PlayerController.h"
#include "player/PlayerGroup.h"

namespace sky {
namespace {

constexpr float kDt = 1 / 60.f;

using test::Rgb;
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, y from the bottom, [x0, x1) x [y0, y1)
};

bool Whitish(const Rgb& c) { return c.r > 225 && c.g > 225 && c.b > 225; }
// Lit from one side, the coloured boards keep one channel well below the others.
bool Coloured(const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60; }

class GameLookGuiTest : public test::GameSceneOnScreen {
 protected:
  /// Makes the only level one of `blocks`, then runs the first frame.
  void OnlyLevel(const std::vector<const char*>& blocks) {
    StageCreateEvent stage;
    for (const char* b : blocks) {
      StageBlockCreateEvent e;
      e._Type = StageBlockCreateEvent::Type::Create;
      e._Block.name = b;
      stage.Events.push_back(e);
    }
    StageDataListM::Singleton->CreateDatas = {stage};
    engine.Frame(kDt);
  }
  /// Gives the group `n` fresh humans.
  void GroupOf(int n) {
    std::vector<Ref<Human>> humans;
    for (int i = 0; i < n; ++i) humans.emplace_back(SpawnAs<Human>(engine, driver->_startHumanPref));
    driver->_playerGroup->Init(humans);
  }
  void Press(const Vec2& at) { engine.input.pointers.push_back({PointerPhase::Down, at, 0}); }
  bool RunUntil(const std::function<bool()>& done, int limit = 60 * 30) {
    for (int i = 0; i < limit && !done(); ++i) engine.Frame(kDt);
    return done();
  }
  Rgb At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kW || y >= kH) return {};
    return test::PixelAt(pixels, kW, x, y);
  }
  int Count(const Box& b, bool (*pred)(const Rgb&)) const {
    int n = 0;
    for (int y = std::max(b.y0, 0); y < std::min(b.y1, kH); ++y)
      for (int x = std::max(b.x0, 0); x < std::min(b.x1, kW); ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
  Camera& MainCamera() { return *driver->m_Camera->GetComponent<Camera>(); }
  Vec3 Screen(const Vec3& world) { return MainCamera().WorldToScreenPoint(world, engine.screenSize); }
  /// The screen box around a world rectangle in a node's local xy plane.
  Box ScreenBox(const Node& node, float halfX, float halfY) {
    Box b{kW, kH, 0, 0};
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        const Vec3 p = Screen(node.TransformPoint({sx * halfX, sy * halfY, 0}));
        b.x0 = std::min(b.x0, static_cast<int>(p.x));
        b.y0 = std::min(b.y0, static_cast<int>(p.y));
        b.x1 = std::max(b.x1, static_cast<int>(p.x) + 1);
        b.y1 = std::max(b.y1, static_cast<int>(p.y) + 1);
      }
    return b;
  }
  Box UiBox(const std::string& path) {
    Node* node = engine.scene.Find(path);
    EXPECT_NE(node, nullptr) << path;
    UiRect rect;
    if (!node || !engine.Get<UiSystem>().RectOf(*node, rect)) return {};
    const float s = engine.scene.FindObjectOfType<Canvas>()->ScaleFactor(engine.screenSize);
    return {static_cast<int>(rect.min.x * s), static_cast<int>(rect.min.y * s), static_cast<int>(rect.max.x * s),
            static_cast<int>(rect.max.y * s)};
  }
};

TEST_F(GameLookGuiTest, TheMultiplierStaircaseShowsItsLabelsAhead) {
  OnlyLevel({"blocks/rails_straight"});
  for (const Ref<StageBlock>& b : driver->Blocks())
    for (const char* part : {"Waitings", "Hazards"})
      if (Node* n = b->GetNode().Find(part)) engine.scene.Destroy(*n);
  GroupOf(4);
  Press({kW / 2.0f, kH / 2.0f});
  const EndRewardTriple& run = driver->EndRewardBlocks();
  ASSERT_GE(run.rails.size(), 3u);
  // Shortly into the first multiplier block, the blend to the staircase shot long done.
  const float firstZ = run.rails[0]->GetStageBlock()->StartTr()->Position().z;
  ASSERT_TRUE(RunUntil([&] { return driver->_playerGroup->Transform().Position().z > firstZ + 1.5f; }));
  Capture("look_staircase.png");

  // Each of the next labels shows white glyphs on its coloured board, and the board beside the
  // glyphs shows few; seen down the staircase, each farther label shows lower and smaller, framed
  // by the boards before it like gates in a row.
  int lastY = kH, lastHeight = kH;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(run.rails[i]->_text->Text());
    const Node& label = run.rails[i]->_text->GetNode();
    const Box glyphs = ScreenBox(label, 0.7f, 0.3f);
    ASSERT_TRUE(glyphs.x0 >= 0 && glyphs.x1 <= kW && glyphs.y0 >= 0 && glyphs.y1 <= kH) << "on screen";
    const int white = Count(glyphs, Whitish);
    EXPECT_GT(white, 8) << "glyph pixels";
    EXPECT_GT(Count(glyphs, Coloured), white) << "the board shows around the glyphs";
    const Box beside{glyphs.x1 + 1, glyphs.y0, glyphs.x1 + 1 + (glyphs.x1 - glyphs.x0) / 2, glyphs.y1};
    EXPECT_LT(Count(beside, Whitish) * 8, white) << "no glyphs beside the label";
    const int y = static_cast<int>(Screen(label.Position()).y);
    EXPECT_LT(y, lastY) << "farther labels show lower";
    EXPECT_LT(glyphs.y1 - glyphs.y0, lastHeight) << "and smaller";
    lastY = y;
    lastHeight = glyphs.y1 - glyphs.y0;
  }
  EXPECT_GT(lastY, kH / 2) << "the staircase ahead fills the upper half";
}

// A chain that climbs to the top step is shown close up, with that step's multiplier whole, on
// screen and clear of the buttons at the top.
TEST_F(GameLookGuiTest, TheFinishCloseUpShowsTheMultiplierReachedClearOfTheTopButtons) {
  OnlyLevel({"blocks/rails_straight"});
  for (const Ref<StageBlock>& b : driver->Blocks())
    for (const char* part : {"Waitings", "Hazards"})
      if (Node* n = b->GetNode().Find(part)) engine.scene.Destroy(*n);
  GroupOf(static_cast<int>(driver->EndRewardBlocks().run.size()) + 2);  // enough to reach the top step
  Press({kW / 2.0f, kH / 2.0f});
  const CameraBrain* brain = driver->m_Camera->GetComponent<CameraBrain>();
  ASSERT_TRUE(brain);
  ASSERT_TRUE(RunUntil([&] { return brain->LiveCamera() == driver->_vCamEndRewardEnd.Get() && !brain->IsBlending(); }))
      << (brain->LiveCamera() ? brain->LiveCamera()->GetNode().Name() : "none") << " blending " << brain->IsBlending()
      << " z " << driver->_playerGroup->Transform().Position().z;
  Capture("look_finish_closeup.png");
  // The label of the step the group stands on or before.
  const EndRewardTriple& run = driver->EndRewardBlocks();
  const float z = driver->_playerGroup->Transform().Position().z;
  const TextMesh* reached = nullptr;
  for (const Ref<EndRewardBlock>& step : run.rails)
    if (step && step->GetStageBlock()->StartTr()->Position().z <= z + 1) reached = step->_text.Get();
  ASSERT_TRUE(reached);
  SCOPED_TRACE(reached->Text());
  const Box first = ScreenBox(reached->GetNode(), 0.7f, 0.3f);
  EXPECT_TRUE(first.x0 >= 0 && first.x1 <= kW && first.y0 >= 0 && first.y1 <= kH) << "on screen";
  EXPECT_GT(Count(first, Whitish), 8) << "glyph pixels";
  // Through the close-up and the turn round the dancer that follows, until the panel.
  std::vector<Box> buttons;
  for (const char* button : {"Canvas/Settings/OpenButton", "Canvas/CoinLabel"}) buttons.push_back(UiBox(button));
  int under = 0, frames = 0;
  for (; frames < 60 * 5 && driver->m_Camera->GetComponent<CameraBrain>()->LiveCamera() != nullptr; ++frames) {
    const Box glyphs = ScreenBox(reached->GetNode(), 0.7f, 0.3f);
    for (const Box& b : buttons)
      under += !(glyphs.x1 <= b.x0 || b.x1 <= glyphs.x0 || glyphs.y1 <= b.y0 || b.y1 <= glyphs.y0);
    engine.Frame(kDt);
  }
  EXPECT_EQ(under, 0) << "frames with the multiplier under a top button, of " << frames;
}

TEST_F(GameLookGuiTest, TheSettingsPanelOpensOverTheLevelAndCloses) {
  engine.RunFrames(2);
  Capture("look_before_settings.png");
  const Box window = UiBox("Canvas/Settings/Panel/Window");
  ASSERT_GT(window.x1 - window.x0, kW / 2);
  const Box top{0, window.y1 + 20, kW, window.y1 + 80};  // above the panel: sky and track
  auto bright = [&](const Box& b) {
    long sum = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) {
        const Rgb c = At(x, y);
        sum += c.r + c.g + c.b;
      }
    return sum / std::max(1, (b.x1 - b.x0) * (b.y1 - b.y0));
  };
  const long before = bright(top);
  const int whiteBefore = Count(window, Whitish);

  engine.input.clicks.push_back("Canvas/Settings/OpenButton");
  engine.RunFrames(3);
  Capture("look_settings_open.png");
  const int area = (window.x1 - window.x0) * (window.y1 - window.y0);
  EXPECT_GT(Count(window, Whitish), area * 6 / 10) << "the white window";
  EXPECT_LT(bright(top), before * 3 / 4) << "the level behind is dimmed";
  // Both switches start on: their tracks show green.
  for (const char* sw :
       {"Canvas/Settings/Panel/Window/Sound/Switch", "Canvas/Settings/Panel/Window/Vibration/Switch"}) {
    const Box b = UiBox(sw);
    const Rgb c = At((b.x0 + b.x1) / 2 - (b.x1 - b.x0) / 4, (b.y0 + b.y1) / 2);
    EXPECT_GT(c.g, c.r + 80) << sw;
    EXPECT_GT(c.g, c.b + 80) << sw;
  }

  engine.input.clicks.push_back("Canvas/Settings/Panel/Window/CloseButton");
  engine.RunFrames(3);
  Capture("look_settings_closed.png");
  EXPECT_LT(Count(window, Whitish), whiteBefore + area / 10) << "the window is gone";
  EXPECT_GT(bright(top), before * 9 / 10);
}

TEST_F(GameLookGuiTest, AChainOfFivePassesABeamInFullView) {
  OnlyLevel({"blocks/rails_beams"});
  GroupOf(5);
  // The player presses and slides left, away from the beam across the right of the track.
  Vec2 finger{kW / 2.0f, kH / 2.0f};
  Press(finger);
  engine.Frame(kDt);
  const PlayerController& steering = *driver->_pController;
  const float range = steering._maxX - steering._minX;
  for (int i = 0; i < 10; ++i) {
    finger.x -= 1.0f / range * (kW / 3.0f) / 10;
    engine.input.pointers.push_back({PointerPhase::Drag, finger, 0});
    engine.Frame(kDt);
  }
  PlayerGroup& group = *driver->_playerGroup;
  ASSERT_NEAR(group.Transform().Position().x, -1.0f, 0.01f);

  Node* beam = nullptr;
  for (const Ref<StageBlock>& b : driver->Blocks())
    if (Node* n = b->GetNode().Find("Hazards/Obstruction0")) beam = n;
  ASSERT_NE(beam, nullptr);
  ASSERT_EQ(beam->Layer(), LayerNo::OBSTRUCTION);
  ASSERT_TRUE(RunUntil([&] { return group.Transform().Position().z >= beam->Position().z; }));
  Capture("look_chain_passing_beam.png");
  ASSERT_EQ(group.Count(), 5) << "nobody touched the beam";

  // Every figure of the chain shows its blue body, the lowest in the lower part of the screen;
  // the beam shows its red beside them.
  const std::vector<Ref<Human>> humans = group.Humans();
  for (const Ref<Human>& h : humans) {
    const Vec3 chest = Screen(h->GetAnimator()->BonePosition(HumanBone::Chest));
    const Rgb c = At(static_cast<int>(chest.x), static_cast<int>(chest.y));
    EXPECT_GT(c.b, c.r + 60) << h->GetNode().Name() << " at " << chest.x << "," << chest.y;
  }
  const float lowest = Screen(humans.back()->GetAnimator()->BonePosition(HumanBone::Chest)).y;
  EXPECT_GT(lowest, kH * 0.05f) << "the whole chain is in view";
  EXPECT_LT(lowest, kH * 0.45f) << "and fills the frame";
  const Vec3 end = Screen(beam->TransformPoint({0.45f, 0, 0}));
  const Rgb b = At(static_cast<int>(end.x), static_cast<int>(end.y));
  EXPECT_GT(b.r, b.b + 80) << "the beam";

  engine.RunFrames(20);
  EXPECT_EQ(group.Count(), 5) << "and passed it";
}

}  // namespace
}  // namespace sky

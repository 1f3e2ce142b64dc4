// The game scene on screen: the title, then a running level, drawn offscreen and looked at.
#include <gtest/gtest.h>

#include <vector>

#include "level/GameSceneOnScreen.h"
#include "player/Human.h"
#include "player/LayerNo.h"
#include "player/PlayerController.h"

namespace sky {
namespace {

class GameSceneGuiTest : public test::GameSceneOnScreen {
 protected:
  // Pixels in the box [x0, x1) x [y0, y1) (y from the bottom) that `pred` accepts.
  template <class Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const test::Rgb p = test::PixelAt(pixels, kW, x, y);
        n += pred(p.r, p.g, p.b) ? 1 : 0;
      }
    return n;
  }
};

// The figures' legs: dark navy, darker than anything in the sky or on the track.
bool Legs(int r, int g, int b) { return r < 70 && g < 80 && b > 60 && b < 130; }

TEST_F(GameSceneGuiTest, TitleThenARunningChain) {
  engine.RunFrames(2);
  Capture("game_title.png");
  const std::vector<unsigned char> withTitle = pixels;
  EXPECT_GT(Count(0, 0, kW, kH, Legs), 50) << "the first human hangs from the pole";
  // "Level 1" sits in the top quarter: hiding the title changes those pixels and no others much.
  Node* title = engine.scene.Find("Canvas/Title");
  ASSERT_NE(title, nullptr);
  title->SetActive(false);
  engine.Frame(0);
  pixels = renderer->ReadPixels();
  auto changed = [&](int x0, int y0, int x1, int y1) {
    return test::ChangedPixels(pixels, withTitle, kW, x0, y0, x1, y1, 90);
  };
  EXPECT_GT(changed(120, kH - 220, kW - 120, kH - 90), 300) << "the label's glyphs";
  EXPECT_LT(changed(0, kH / 3, kW, 2 * kH / 3), 300) << "the world is the same frame";
  title->SetActive(true);

  // A touch leaves the title; one drag then lines the chain up with the nearest recruit waiting
  // ahead (a drag over a third of the screen's width crosses the whole steering range).
  const Vec2 middle(kW / 2, kH / 2);
  engine.input.pointers.push_back({PointerPhase::Down, middle, 0});
  engine.Frame(1 / 60.f);
  const Vec3 chain = driver->_playerGroup->Transform().Position();
  const Node* recruit = nullptr;
  for (const Human* h : engine.scene.FindObjectsOfType<Human>()) {
    const Node& n = h->GetNode();
    if (n.Layer() == LayerNo::NOT_MEMBER && n.Position().z > chain.z &&
        (!recruit || n.Position().z < recruit->Position().z))
      recruit = &n;
  }
  ASSERT_NE(recruit, nullptr);
  const PlayerController& steering = *driver->_pController;
  const float dx = (recruit->Position().x - chain.x) * (kW / 3.0f) / (steering._maxX - steering._minX);
  engine.input.pointers.push_back({PointerPhase::Drag, middle + Vec2(dx, 0), 0});
  engine.RunFrames(200);
  ASSERT_GE(driver->_playerGroup->Count(), 2) << "the recruit joined";
  ASSERT_EQ(driver->GetState(), StageInitializer::State::Running);
  EXPECT_FALSE(title->ActiveSelf());
  Capture("game_running.png");
  EXPECT_GT(Count(0, 0, kW, kH, Legs), 150) << "a chain of recruits";
}

}  // namespace
}  // namespace sky

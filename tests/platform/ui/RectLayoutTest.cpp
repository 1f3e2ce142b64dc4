/*
 * Checks how canvas size, safe area and anchors turn into rectangles, with y growing upwards from
 * the bottom edge. Screen pixels are first divided by the canvas scale, so everything below a
 * canvas is measured in reference units. LayoutRect then places one child inside its parent's
 * rect, and UiSystem repeats that from the canvas down to the node asked for. The early tests call
 * the static scale functions and LayoutRect with plain numbers; the others build nodes in an
 * Engine and read the outcome from the Canvas or UiSystem.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/scene/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace sky {
namespace {

TEST(Canvas, ScalesTheReferenceResolutionToTheScreen) {
  struct Case {
    Vec2 screen;
    float match;
    float scale;
  };
  // The width and height ratios are blended as a geometric mean, not an average: 2160x1920 gives
  // ratios 2 and 1, so match 0 yields 2, match 1 yields 1 and match 0.5 yields sqrt(2 * 1). A
  // screen of zero size yields 1, which keeps later divisions by the scale finite.
  const Case cases[] = {
      {{1080, 1920}, 0.5f, 1},
      {{540, 960}, 0.5f, 0.5f},
      {{540, 960}, 0, 0.5f},
      {{2160, 1920}, 0, 2},
      {{2160, 1920}, 1, 1},
      {{2160, 1920}, 0.5f, std::sqrt(2.0f)},
      {{1080, 960}, 0.5f, std::sqrt(0.5f)},
      {{1080, 1920}, 7, 1},
      {{0, 0}, 0.5f, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Canvas::ScaleFor(c.screen, {1080, 1920}, c.match), c.scale, 1e-5f)
        << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST(Canvas, ATurnedScreenIsSizedByItsShortSideWithRoomForThePanels) {
  struct Case {
    Vec2 screen;
    float scale;
  };
  const float tall = std::sqrt(2340.0f / 1920.0f);
  // When screen and reference differ in orientation, the reference's sides are swapped and the
  // scale may not exceed short side / 1440. For 2340x1080 the swapped reference gives
  // sqrt(2340/1920 * 1080/1080), about 1.10, and the cap lowers it to 0.75, leaving 1080 / 0.75 =
  // 1440 units of height.
  const Case cases[] = {
      {{1080, 2340}, tall},                // portrait: as before
      {{1080, 1080}, std::sqrt(0.5625f)},  // square: as before
      {{2340, 1080}, 1080 / 1440.0f},      // 1.10 as a turned portrait, capped to 1440 units high
      {{3840, 2160}, 2160 / 1440.0f},      // 2 as a turned portrait, capped
      {{1280, 1200}, 1200 / 1440.0f},      // barely landscape: 0.95 turned, capped
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Canvas::TurnedScaleFor(c.screen, {1080, 1920}, 0.5f), c.scale, 1e-5f)
        << c.screen.x << "x" << c.screen.y;
  // A landscape reference turns for a portrait screen.
  EXPECT_NEAR(Canvas::TurnedScaleFor({1080, 1920}, {1920, 1080}, 0.5f), 1080 / 1440.0f, 1e-5f);
}

TEST(Canvas, TheRectKeepsInsideTheSafeAreaAndAboveTheReservedStrip) {
  Engine engine;
  engine.screenSize = {1000, 2000};
  engine.safeArea = {10, 20, 100, 50};  // left, right, top, bottom
  Node& node = engine.scene.CreateNode("c");
  Canvas& canvas = node.AddComponent<Canvas>();
  const float s = canvas.ScaleFactor(engine.screenSize);
  // Insets are taken off in pixels before dividing by the scale: right edge 1000 - 20 = 980, top
  // edge 2000 - 100 = 1900.
  EXPECT_EQ(canvas.Rect(engine.screenSize), (UiRect{Vec2(10, 50) / s, Vec2(980, 1900) / s}));
  engine.Get<UiSystem>().SetReservedBottom(150);
  // The reserved strip adds to the bottom inset instead of replacing it: 50 + 150 = 200.
  EXPECT_EQ(canvas.Rect(engine.screenSize), (UiRect{Vec2(10, 200) / s, Vec2(980, 1900) / s}));
  // A covering canvas ignores the strip but still keeps to the safe area.
  canvas.SetCoversReservedArea(true);
  EXPECT_EQ(canvas.Rect(engine.screenSize), (UiRect{Vec2(10, 50) / s, Vec2(980, 1900) / s}));
  // Insets wider than the screen leave an empty rect, not a turned one.
  engine.safeArea = {800, 800, 0, 0};
  // The left edge would be at 800 and the right at 1000 - 800 = 200, so the width has to be held
  // at zero.
  const UiRect squeezed = canvas.Rect(engine.screenSize);
  EXPECT_EQ(squeezed.Size().x, 0);
}

TEST(Canvas, StackBySortOrderThenByWakeOrder) {
  Engine engine;
  struct Entry {
    const char* name;
    int order;
  };
  // Equal orders keep creation order, so a precedes c and b precedes e. The hidden canvas has the
  // lowest order and would come first if inactive canvases were listed.
  const Entry entries[] = {{"a", 0}, {"b", 5}, {"c", 0}, {"d", -1}, {"e", 5}, {"hidden", -9}};
  for (const Entry& e : entries) {
    Node& node = engine.scene.CreateNode(e.name);
    node.AddComponent<Canvas>().SetSortOrder(e.order);
    if (std::string(e.name) == "hidden") node.SetActive(false);
  }
  std::string stack;
  for (const Canvas* c : engine.Get<UiSystem>().Canvases()) stack += c->GetNode().Name();
  EXPECT_EQ(stack, "dacbe");
}

TEST(RectLayout, AnchorsPivotPositionAndSize) {
  const UiRect parent{{100, 200}, {1100, 2200}};  // 1000 x 2000
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, pivot, position, size;
    UiRect expected;
  };
  // Size is the anchor span plus the size delta, and the pivot point sits at the pivot's fraction
  // of that span, moved by position. For the top bar the span is 1000 x 0, so the size is 960 x
  // 150; the pivot point is (600, 2200), which puts the left edge at 600 - 480 = 120 and the
  // bottom at 2200 - 150 = 2050.
  const Case cases[] = {
      {"stretched with no delta fills", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, parent},
      {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {{500, 1150}, {700, 1250}}},
      {"centred, moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {200, 100}, {{510, 1130}, {710, 1230}}},
      {"bottom-left corner, pivot there", {0, 0}, {0, 0}, {0, 0}, {30, 40}, {50, 60}, {{130, 240}, {180, 300}}},
      {"top-right corner, inset", {1, 1}, {1, 1}, {1, 1}, {-30, -40}, {50, 60}, {{1020, 2100}, {1070, 2160}}},
      {"top bar with side margins", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {-40, 150}, {{120, 2050}, {1080, 2200}}},
      {"pivot off centre of a span", {0.25f, 0}, {0.75f, 0}, {0, 0.5f}, {0, 100}, {0, 80}, {{350, 260}, {850, 340}}},
  };
  for (const Case& c : cases) {
    const UiRect r = LayoutRect(parent, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
    EXPECT_NEAR(r.min.x, c.expected.min.x, 1e-3f) << c.what;
    EXPECT_NEAR(r.min.y, c.expected.min.y, 1e-3f) << c.what;
    EXPECT_NEAR(r.max.x, c.expected.max.x, 1e-3f) << c.what;
    EXPECT_NEAR(r.max.y, c.expected.max.y, 1e-3f) << c.what;
  }
}

TEST(RectLayout, NestedRectsOnAScaledCanvas) {
  Engine engine;
  engine.screenSize = {540, 960};
  Node& root = engine.scene.CreateNode("Canvas");
  root.AddComponent<Canvas>();
  Node& panel = engine.scene.CreateNode("Panel", &root);
  auto& p = panel.AddComponent<RectTransform>();
  // The anchors span 1080 x 960 units, and the delta shrinks that to 980 x 860. With the pivot
  // left at its centre default, 50 units go from each side, giving (50, 50) to (1030, 910).
  p.SetAnchors({0, 0}, {1, 0.5f});
  p.SetSizeDelta({-100, -100});
  Node& plain = engine.scene.CreateNode("Group", &panel);  // no RectTransform: fills its parent
  Node& button = engine.scene.CreateNode("Button", &plain);
  auto& b = button.AddComponent<RectTransform>();
  // Both anchors and the pivot are the bottom-right corner, so the button grows left and up from
  // (1030, 50): 1030 - 200 = 830 and 50 + 80 = 130.
  b.SetAnchors({1, 0}, {1, 0});
  b.SetPivot({1, 0});
  b.SetSizeDelta({200, 80});

  UiSystem& ui = engine.Get<UiSystem>();
  UiRect r;
  ASSERT_TRUE(ui.RectOf(root, r));
  EXPECT_EQ(r, (UiRect{{0, 0}, {1080, 1920}})) << "canvas units are reference pixels";
  ASSERT_TRUE(ui.RectOf(plain, r));
  EXPECT_EQ(r, (UiRect{{50, 50}, {1030, 910}}));
  ASSERT_TRUE(ui.RectOf(button, r));
  EXPECT_EQ(r, (UiRect{{830, 50}, {1030, 130}}));
  // A node with no canvas above it has no rect, which RectOf reports by returning false.
  EXPECT_FALSE(ui.RectOf(engine.scene.CreateNode("loose"), r));
}

}  // namespace
}  // namespace sky

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace sky {
namespace {

// Writes "name:event" for every pointer event its node receives.
class Probe : public Component, public IPointerHandler {
 public:
  // Put writes through this pointer without a check, so it must be set before the first event
  // arrives.
  std::vector<std::string>* log = nullptr;
  Vec2 lastDelta{0};
  void OnPointerDown(const PointerEventData&) override { Put("down"); }
  void OnDrag(const PointerEventData& d) override {
    lastDelta = d.delta;
    Put("drag");
  }
  void OnPointerUp(const PointerEventData&) override { Put("up"); }
  void OnPointerEnter(const PointerEventData&) override { Put("enter"); }
  void OnPointerExit(const PointerEventData&) override { Put("exit"); }
  void OnPointerClick(const PointerEventData&) override { Put("click"); }

 private:
  void Put(const char* what) { log->push_back(GetNode().Name() + ":" + what); }
};

// A 1080x1920 screen: a full-screen drag area, a "Pad" element in the middle of the lower half
// with a label child, and an overlay canvas covering the top quarter above everything.
class PointerRoutingTest : public testing::Test {
 protected:
  PointerRoutingTest() {
    Node& canvas = engine.scene.CreateNode("Canvas");
    canvas.AddComponent<Canvas>();
    // Drag has no Image: its handler alone makes it a hit target, here over the whole canvas
    // because the anchors span the parent and the size delta is zero.
    Node& drag = Element(canvas, "Drag", {0, 0}, {1, 1}, {0, 0});
    drag.AddComponent<Probe>().log = &log;
    // Both anchors meet at (0.5 * 1080, 0.25 * 1920) = (540, 480), so the size delta is the full
    // size, reaching 200 and 100 to either side of that point.
    Node& pad = Element(canvas, "Pad", {0.5f, 0.25f}, {0.5f, 0.25f}, {400, 200});  // x 340..740, y 380..580
    pad.AddComponent<Image>();
    pad.AddComponent<Probe>().log = &log;
    Node& label = Element(pad, "Label", {0, 0}, {1, 1}, {0, 0});
    label.AddComponent<Image>();  // catches the pointer, but has no handler: events go up to Pad

    overlayNode = &engine.scene.CreateNode("Overlay");
    overlayNode->AddComponent<Canvas>().SetSortOrder(10);
    Node& shade = Element(*overlayNode, "Shade", {0, 0.75f}, {1, 1}, {0, 0});
    shade.AddComponent<Image>().SetColor({0, 0, 0, 0.5f});
    shade.AddComponent<Probe>().log = &log;
    engine.RunFrames(1);
  }
  Node& Element(Node& parent, const char* name, Vec2 aMin, Vec2 aMax, Vec2 size) {
    Node& n = engine.scene.CreateNode(name, &parent);
    auto& rt = n.AddComponent<RectTransform>();
    rt.SetAnchors(aMin, aMax);
    rt.SetSizeDelta(size);
    return n;
  }
  // Nothing is delivered until the next Frame call, which handles the queued samples in the order
  // they were sent.
  void Send(PointerPhase phase, float x, float y, int id = 0) { engine.input.pointers.push_back({phase, {x, y}, id}); }
  std::vector<std::string> Frame() {
    log.clear();
    engine.RunFrames(1);
    return log;
  }

  Engine engine;
  Node* overlayNode = nullptr;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(PointerRoutingTest, PressTargetKeepsDragAndUpWhileHoverFollowsThePointer) {
  Send(PointerPhase::Down, 100, 100);
  EXPECT_EQ(Frame(), (Log{"Drag:enter", "Drag:down"}));
  // Hover events come before the drag event of the same sample. Drag, as the pressed element,
  // still gets the drag, with delta (400 - 100, 450 - 100), although Pad is now under the pointer.
  Send(PointerPhase::Drag, 400, 450);  // onto Pad, which lies over Drag
  EXPECT_EQ(Frame(), (Log{"Drag:exit", "Pad:enter", "Drag:drag"}));
  EXPECT_EQ(engine.scene.Find("Canvas/Drag")->GetComponent<Probe>()->lastDelta, Vec2(300, 350));
  Send(PointerPhase::Drag, 900, 450);
  EXPECT_EQ(Frame(), (Log{"Pad:exit", "Drag:enter", "Drag:drag"}));
  // At x 900 the pointer is past Pad's right edge at 740 and back over Drag, so the release is a
  // click despite the detour.
  Send(PointerPhase::Up, 900, 450);
  EXPECT_EQ(Frame(), (Log{"Drag:up", "Drag:click", "Drag:exit"}));
}

TEST_F(PointerRoutingTest, ClicksOnlyWhenReleasedOverThePressedElement) {
  struct Case {
    const char* what;
    Vec2 down, up;
    Log expected;
  };
  const Case cases[] = {
      {"press and release on the label bubble to Pad",
       {500, 500},
       {510, 490},
       {"Pad:enter", "Pad:down", "Pad:up", "Pad:click", "Pad:exit"}},
      {"released off the pad: no click",
       {500, 500},
       {100, 100},
       {"Pad:enter", "Pad:down", "Pad:exit", "Drag:enter", "Pad:up", "Drag:exit"}},
      {"the overlay takes input above both canvases",
       {500, 1800},
       {500, 1800},
       {"Shade:enter", "Shade:down", "Shade:up", "Shade:click", "Shade:exit"}},
  };
  for (const Case& c : cases) {
    Send(PointerPhase::Down, c.down.x, c.down.y);
    Send(PointerPhase::Drag, c.up.x, c.up.y);
    Send(PointerPhase::Up, c.up.x, c.up.y);
    Log got = Frame();
    std::erase_if(got, [](const std::string& e) { return e.ends_with(":drag"); });
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST_F(PointerRoutingTest, HiddenElementsAndCanvasesLetThePointerThrough) {
  overlayNode->SetActive(false);
  engine.scene.Find("Canvas/Pad")->SetActive(false);
  // With Shade hidden the press at y 1800 reaches Drag, and with Pad hidden so does the release.
  // Both ends are on one element, which makes a click however far apart they are.
  Send(PointerPhase::Down, 500, 1800);
  Send(PointerPhase::Up, 500, 500);
  EXPECT_EQ(Frame(), (Log{"Drag:enter", "Drag:down", "Drag:up", "Drag:click", "Drag:exit"}));
}

TEST_F(PointerRoutingTest, HitTestsFollowWhatTheNodesHold) {
  // Each step changes what a node holds, then the element under the point must be the one
  // listed, at once (hit tests keep what they found on each node) and after a frame.
  UiSystem& ui = engine.Get<UiSystem>();
  Node& pad = *engine.scene.Find("Canvas/Pad");
  Node& label = *engine.scene.Find("Canvas/Pad/Label");
  struct Case {
    const char* what;
    std::function<void()> change;
    Vec2 point;
    const char* expected;
  };
  const Case cases[] = {
      {"as built", [] {}, {500, 500}, "Label"},
      {"the label's image is no raycast target",
       [&] { label.GetComponent<Image>()->SetRaycastTarget(false); },
       {500, 500},
       "Pad"},
      {"the pad's image disabled, its handler still there",
       [&] { pad.GetComponent<Image>()->SetEnabled(false); },
       {500, 500},
       "Pad"},
      {"the pad's handler destroyed", [&] { engine.scene.Destroy(*pad.GetComponent<Probe>()); }, {500, 500}, "Drag"},
      {"a second image on the label", [&] { label.AddComponent<Image>(); }, {500, 500}, "Label"},
      {"the label moved under the drag area",
       [&] { label.SetParent(engine.scene.Find("Canvas/Drag"), false); },
       {100, 100},
       "Label"},
      {"the label's rect transform destroyed",
       [&] { engine.scene.Destroy(*label.GetComponent<RectTransform>()); },
       {100, 100},
       "Label"},
  };
  for (const Case& c : cases) {
    (void)ui.HitTest(c.point);
    c.change();
    for (int frame = 0; frame < 2; ++frame) {
      const Node* hit = ui.HitTest(c.point);
      EXPECT_EQ(hit ? hit->Name() : "(none)", c.expected) << c.what << (frame ? ", a frame later" : "");
      engine.RunFrames(1);
    }
  }
}

TEST_F(PointerRoutingTest, KeyboardPointerDragsButNeverClicks) {
  Send(PointerPhase::Down, 500, 500, kKeyboardPointerId);
  Send(PointerPhase::Up, 500, 500, kKeyboardPointerId);
  // With an ordinary pointer id, a press and release on one element would add a click between up
  // and exit.
  EXPECT_EQ(Frame(), (Log{"Pad:enter", "Pad:down", "Pad:up", "Pad:exit"}));
}

TEST_F(PointerRoutingTest, PointersAreTrackedSeparately) {
  Send(PointerPhase::Down, 100, 100, 1);
  Send(PointerPhase::Down, 500, 500, 2);
  Send(PointerPhase::Up, 100, 100, 1);
  Log got = Frame();
  // Pointer 2 is still down when this frame ends, so Pad has no exit yet, and lifting pointer 1
  // ends the press and hover on Drag alone.
  EXPECT_EQ(got, (Log{"Drag:enter", "Drag:down", "Pad:enter", "Pad:down", "Drag:up", "Drag:click", "Drag:exit"}));
  Send(PointerPhase::Up, 500, 500, 2);
  EXPECT_EQ(Frame(), (Log{"Pad:up", "Pad:click", "Pad:exit"}));
}

TEST_F(PointerRoutingTest, APressTargetDestroyedMidPressIsForgotten) {
  Send(PointerPhase::Down, 500, 500);
  Frame();
  engine.scene.Destroy(*engine.scene.Find("Canvas/Pad"));
  // Pad can no longer receive an exit or up. Drag is entered as the element now under the pointer,
  // but it was never pressed, so it gets no drag, up or click.
  Send(PointerPhase::Drag, 510, 510);
  Send(PointerPhase::Up, 510, 510);
  EXPECT_EQ(Frame(), (Log{"Drag:enter", "Drag:exit"})) << "the drag area is hit again, then the finger lifts";
}

}  // namespace
}  // namespace sky

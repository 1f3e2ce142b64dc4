/*
 * Shows a timed message on a canvas of its own, built on first use and then reused by toggling the
 * root node. Show sets the text and a deadline; Tick, given the same clock, hides the root once
 * the deadline is reached.
 */
#include "platform/ui/Toast.h"

#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace sky {
namespace {

// Above the game, its panels and the ad overlays.
constexpr int kToastSortOrder = 2000;

}  // namespace

void Toast::Show(const std::string& text, double now, double seconds) {
  if (!_root) {
    Scene& scene = _engine.scene;
    Node& root = scene.CreateNode("Toast");
    root.DontDestroyOnLoad();
    Canvas& canvas = root.AddComponent<Canvas>();
    canvas.SetSortOrder(kToastSortOrder);
    Node& box = scene.CreateNode("Box", &root);
    RectTransform& rt = box.AddComponent<RectTransform>();
    rt.SetAnchors({0.5f, 1}, {0.5f, 1});
    rt.SetPivot({0.5f, 1});
    // With anchors and pivot at the top centre, the box spans 230 to 340 units below the canvas
    // top.
    rt.SetAnchoredPosition({0, -230});
    rt.SetSizeDelta({940, 110});
    Image& back = box.AddComponent<Image>();
    back.SetColor({0.08f, 0.09f, 0.12f, 0.85f});
    back.SetCornerRadius(55);
    back.SetRaycastTarget(false);
    Node& label = scene.CreateNode("Label", &box);
    RectTransform& fill = label.AddComponent<RectTransform>();
    fill.SetAnchors({0, 0}, {1, 1});
    // The centred default pivot splits the 60 units into a margin of 30 on the left and right.
    fill.SetSizeDelta({-60, 0});
    Text& t = label.AddComponent<Text>();
    t.SetFontSize(40);
    t.SetColor({1, 1, 1, 1});
    t.SetAlignment(TextAlignment::MiddleCenter);
    _root = Ref<Node>(root);
  }
  _root->Find("Box/Label")->GetComponent<Text>()->SetText(text);
  _root->SetActive(true);
  _until = now + seconds;
}

void Toast::Tick(double now) {
  if (_root && _root->ActiveSelf() && now >= _until) {
    // Clearing the label makes the same message, shown again later, count as a change in SetText
    // and be traced.
    _root->Find("Box/Label")->GetComponent<Text>()->SetText("");
    _root->SetActive(false);
  }
}

bool Toast::Showing() const { return _root && _root->ActiveSelf(); }

}  // namespace sky

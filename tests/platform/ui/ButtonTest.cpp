#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/data/SceneLoader.h"
#include "platform/host/InputScript.h"
#include "platform/host/SimDriver.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/RectTransform.h"

namespace sky {
namespace {

std::vector<std::string>* g_calls = nullptr;

class ClickCounter : public Component {
 public:
  static void Describe(TypeBuilder<ClickCounter>& t) { t.Operation("Bump", &ClickCounter::Bump); }
  void Bump() { g_calls->push_back("Bump on " + GetNode().Name()); }
};

class ButtonTest : public testing::Test {
 protected:
  ButtonTest() {
    RegisterComponent<ClickCounter>("ClickCounter");
    g_calls = &calls;
  }
  ~ButtonTest() override { g_calls = nullptr; }
  // A canvas with a counter panel, built in code.
  void BuildInCode() {
    canvas = &engine.scene.CreateNode("Canvas");
    canvas->AddComponent<Canvas>();
    counter = &engine.scene.CreateNode("Panel", canvas).AddComponent<ClickCounter>();
  }
  Button& MakeButton(const char* name, std::vector<ButtonCall> calls = {}) {
    Scene::BuildScope scope(engine.scene);  // as loading does: bindings set before the creation step
    Node& n = engine.scene.CreateNode(name, canvas);
    n.AddComponent<RectTransform>().SetSizeDelta({300, 120});
    n.AddComponent<Image>();
    Button& b = n.AddComponent<Button>();
    for (auto& c : calls) b.AddBinding(std::move(c));
    return b;
  }

  Engine engine;
  Node* canvas = nullptr;
  ClickCounter* counter = nullptr;
  std::vector<std::string> calls;
};

TEST_F(ButtonTest, BindingFromDataCallsTheNamedOperationThenCodeHandlers) {
  std::string error;
  ASSERT_TRUE(LoadScene(engine.scene, SKY_FIXTURES_DIR "/ui", "ButtonScene", &error)) << error;
  Button* button = engine.scene.Find("Canvas/Next")->GetComponent<Button>();
  ASSERT_TRUE(button);
  button->AddListener([&] { calls.push_back("listener"); });
  engine.input.clicks.push_back("Canvas/Next");
  engine.RunFrames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Bump on Panel", "Bump on Panel", "listener"}));

  // A press and release over the centre of the screen clicks it too; a press that slides off
  // before the release does not.
  calls.clear();
  engine.input.pointers = {{PointerPhase::Down, {540, 960}, 0},
                           {PointerPhase::Up, {545, 955}, 0},
                           {PointerPhase::Down, {540, 960}, 0},
                           {PointerPhase::Drag, {900, 960}, 0},
                           {PointerPhase::Up, {900, 960}, 0}};
  engine.RunFrames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Bump on Panel", "Bump on Panel", "listener"}));

  calls.clear();
  button->RemoveAllListeners();
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"Bump on Panel", "Bump on Panel"}))
      << "data bindings outlive code handlers";
}

TEST_F(ButtonTest, BadBindingsAreReportedWithTheButtonPath) {
  BuildInCode();
  Image& image = canvas->AddComponent<Image>();
  struct Case {
    Component* target;
    const char* operation;
    const char* message;
  };
  const Case cases[] = {
      {counter, "Nope", "Button Canvas/B: _onClick[0]: ClickCounter on Canvas/Panel has no operation \"Nope\""},
      {&image, "Bump", "Button Canvas/B: _onClick[0]: Image on Canvas has no operation \"Bump\""},
      {nullptr, "Bump", "Button Canvas/B: _onClick[0]: no target given"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Button& b = MakeButton("B", {{Ref<Component>(c.target), c.operation}, {Ref<Component>(counter), "Bump"}});
    EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << c.message;
    log.Clear();
    EXPECT_TRUE(b.Click());
    EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << "clicking reports it again";
    EXPECT_EQ(calls, (std::vector<std::string>{"Bump on Panel"})) << "a bad binding does not stop the others";
    calls.clear();
    engine.scene.Destroy(b.GetNode());
    engine.RunFrames(1);
  }
  // A target destroyed after the button woke.
  Button& b = MakeButton("B", {{Ref<Component>(counter), "Bump"}});
  engine.scene.Destroy(*counter);
  LogCapture log;
  b.Click();
  EXPECT_EQ(log.Count(LogLevel::Error, "Button Canvas/B: _onClick[0]: its target was destroyed"), 1);
}

TEST_F(ButtonTest, ScriptedClicksOnMissingHiddenOrDisabledButtonsWarn) {
  BuildInCode();
  MakeButton("Off", {{Ref<Component>(counter), "Bump"}}).SetInteractable(false);
  MakeButton("Hidden", {{Ref<Component>(counter), "Bump"}}).GetNode().SetActive(false);
  LogCapture log;
  engine.input.clicks = {"Canvas/Off", "Canvas/Hidden", "Canvas/Nowhere", "Canvas/Panel"};
  engine.RunFrames(1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(log.Count(LogLevel::Warning, "click: button \"Canvas/Off\" is hidden, disabled or not interactable"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "click: button \"Canvas/Hidden\""), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "click: no node at \"Canvas/Nowhere\""), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "click: node \"Canvas/Panel\" has no Button"), 1);
}

TEST_F(ButtonTest, AScriptedClickOnACoveredButtonGoesToTheOverlayAbove) {
  BuildInCode();
  MakeButton("Under", {{Ref<Component>(counter), "Bump"}});
  // An overlay stacked above: a full-screen blocker with a button of its own over the centre.
  Node& overlay = engine.scene.CreateNode("Overlay");
  overlay.AddComponent<Canvas>().SetSortOrder(10);
  Node& blocker = engine.scene.CreateNode("Blocker", &overlay);
  auto& rt = blocker.AddComponent<RectTransform>();
  rt.SetAnchors({0, 0}, {1, 1});
  rt.SetSizeDelta({0, 0});
  blocker.AddComponent<Image>();
  Node& close = engine.scene.CreateNode("Close", &blocker);
  close.AddComponent<RectTransform>().SetSizeDelta({100, 100});
  close.AddComponent<Image>();
  close.AddComponent<Button>().AddListener([&] { calls.push_back("overlay"); });

  LogCapture log;
  engine.input.clicks = {"Canvas/Under"};
  engine.RunFrames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"overlay"}));
  EXPECT_EQ(log.Count(LogLevel::Warning, "click: button \"Canvas/Under\" is covered by \"Overlay/Blocker/Close\""), 1);

  // Off the overlay's button the blocker swallows it; with the overlay gone it arrives.
  calls.clear();
  close.GetComponent<RectTransform>()->SetAnchoredPosition({400, 400});
  engine.input.clicks = {"Canvas/Under"};
  engine.RunFrames(1);
  EXPECT_TRUE(calls.empty());
  overlay.SetActive(false);
  engine.input.clicks = {"Canvas/Under"};
  engine.RunFrames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"Bump on Panel"}));
}

TEST(ScriptedClick, MissesAreReportedEvenWithNoCanvasInTheScene) {
  Engine engine;
  std::string error;
  SimOptions o;
  o.frames = 2;
  o.script = InputScript::Parse("1 click Canvas/Next\n", "s.txt", error);
  LogCapture log;
  SimDriver(engine).Run(o);
  EXPECT_EQ(log.Count(LogLevel::Warning, "click: no node at \"Canvas/Next\""), 1);
}

TEST_F(ButtonTest, HandlerThatDestroysItsButtonStopsTheRest) {
  BuildInCode();
  Button& b = MakeButton("Once");
  b.AddListener([&] {
    calls.push_back("first");
    engine.scene.Destroy(b.GetNode());
  });
  b.AddListener([&] { calls.push_back("second"); });
  EXPECT_TRUE(b.Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(ProgressBar, FillFractionIsClampedAndShown) {
  Engine engine;
  Node& bar = engine.scene.CreateNode("Bar");
  Node& fillNode = engine.scene.CreateNode("Fill", &bar);
  auto& fill = fillNode.AddComponent<RectTransform>();
  fill.SetAnchors({0, 0}, {1, 1});
  fill.SetSizeDelta({0, 0});
  auto& p = bar.AddComponent<ProgressBar>();
  p.SetFill(&fill);
  const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {-3, 0}, {1.5f, 1}, {1, 1}, {std::nanf(""), 0}};
  for (const auto& [in, shown] : cases) {
    p.SetValue(in);
    EXPECT_EQ(p.Value(), shown) << in;
    EXPECT_EQ(fill.AnchorMax().x, shown) << in;
    EXPECT_EQ(fill.AnchorMin().x, 0);
    EXPECT_EQ(fill.AnchorMax().y, 1) << "the height is left alone";
  }
}

}  // namespace
}  // namespace sky

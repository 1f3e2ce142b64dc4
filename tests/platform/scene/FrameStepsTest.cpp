// The scene's per-frame passes skip components that keep the base's empty Update or LateUpdate;
// every way of defining a step must still be reached.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

std::vector<std::string>* g_calls = nullptr;
void Note(const char* what) {
  if (g_calls) g_calls->push_back(what);
}

class UpdatesOnly : public Component {
 public:
  void Update() override { Note("UpdatesOnly.Update"); }
};
// Inherits both steps from a class between it and Component.
class Inherits : public UpdatesOnly {
 public:
  void LateUpdate() override { Note("Inherits.LateUpdate"); }
};
class FromInherits : public Inherits {};
// An overload beside the step, as the animator has.
class Overloaded : public Component {
 public:
  using Component::Update;
  void Update() override { Note("Overloaded.Update"); }
  void Update(float) {}
};
// Defines its step out of reach of outside code.
class Hidden : public Component {
 private:
  void LateUpdate() override { Note("Hidden.LateUpdate"); }
};
class NoSteps : public Component {};

TEST(FrameStepsTest, EveryDefinedStepRunsWhateverWayItIsDefined) {
  Engine engine;
  std::vector<std::string> calls;
  g_calls = &calls;
  Node& n = engine.scene.CreateNode("n");
  n.AddComponent<NoSteps>();
  n.AddComponent<FromInherits>();
  n.AddComponent<Overloaded>();
  n.AddComponent<Hidden>();
  // Made by the registry's factory, as data-built scenes and spawned copies are.
  RegisterComponent<UpdatesOnly>("FrameStepsTest.UpdatesOnly");
  const TypeInfo* info = ComponentRegistry::Global().Find("FrameStepsTest.UpdatesOnly");
  ASSERT_NE(info, nullptr);
  n.AddComponent(info->create());
  // Handed over already built: runs every step.
  n.AddComponent(std::unique_ptr<Component>(std::make_unique<UpdatesOnly>()));
  engine.Frame(1 / 60.f);
  g_calls = nullptr;
  const std::vector<std::string> expected{"UpdatesOnly.Update", "Overloaded.Update",   "UpdatesOnly.Update",
                                          "UpdatesOnly.Update", "Inherits.LateUpdate", "Hidden.LateUpdate"};
  EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace sky

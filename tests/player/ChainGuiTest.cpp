// A chain of six shipped humans hanging from a moving group node passes an obstruction beam;
// drawn offscreen and read back from the screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Window.h"
#include "platform/data/Spawn.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"
#include "platform/render/Screenshot.h"
#include "platform/scene/Engine.h"
#include "player/PlayerGroup.h"

namespace sky {
namespace {

struct Rgb {
  int r, g, b;
};

class ChainGuiTest : public testing::Test {
 protected:
  void SetUp() override {
    WindowOptions options;
    options.width = 540;
    options.height = 960;
    options.offscreen = true;
    options.resizable = false;
    options.samples = 0;
    std::string error;
    window = Window::Open(options, error);
    ASSERT_TRUE(window) << error;
    engine.headless = false;
    engine.screenSize = window->DrawableSize();
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    renderer = Renderer::Create(engine, error);
    ASSERT_TRUE(renderer) << error;
    renderer->SetAutoRender(false);
  }
  void TearDown() override { renderer.reset(); }

  void Shoot(const std::string& name) {
    const std::string dir = std::string(SKY_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    renderer->RequestScreenshot(path);
    engine.Frame(1.0f / 60.0f);
    ASSERT_EQ(renderer->LastScreenshotError(), "");
    std::string error;
    ASSERT_TRUE(ReadPng(path, width, height, pixels, error)) << error;
    RecordProperty("screenshot", path);
  }
  Rgb At(const Vec3& world) const {
    const Vec3 p = camera->WorldToScreenPoint(world, engine.screenSize);
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    EXPECT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << "off screen";
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }

  std::unique_ptr<Window> window;
  Engine engine;
  std::unique_ptr<Renderer> renderer;
  Camera* camera = nullptr;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

TEST_F(ChainGuiTest, SixHumansHangAsAChainAndPassABeamBesideThem) {
  engine.scene.CreateNode("Sun").AddComponent<Light>();
  Node& eye = engine.scene.CreateNode("Camera");
  camera = &eye.AddComponent<Camera>();
  eye.SetPosition({-7, 9, -3});
  eye.SetRotation(LookRotation(Vec3(0.5f, 6.5f, 7) - eye.Position()));

  Node& groupNode = engine.scene.CreateNode("Group");
  groupNode.SetPosition({0, 13, 0});
  PlayerGroup& group = groupNode.AddComponent<PlayerGroup>();
  std::vector<Ref<Human>> humans;
  for (int i = 0; i < 6; ++i) {
    Node* node = Spawn(engine, TemplateRef{"humans/human"});
    ASSERT_NE(node, nullptr);
    node->SetName("H" + std::to_string(i));
    humans.emplace_back(node->GetComponent<Human>());
  }
  group.SetMode(PlayerMode::Rail);
  group.Init(humans);

  // A beam across the right half of the track at the height of the fourth human, which the
  // chain, steered left of it, passes by.
  const float beamY = humans[3]->GetNode().Position().y + 1.0f;
  Node* beam = Spawn(engine, TemplateRef{"hazards/obstruction"});
  ASSERT_NE(beam, nullptr);
  beam->SetPosition({1.6f, beamY, 7});

  for (int f = 0; f < 70; ++f) {
    groupNode.SetPosition(groupNode.Position() + Vec3(0, 0, 0.1f));
    engine.RunFrames(1);
  }
  ASSERT_EQ(group.Count(), 6) << "nobody touched the beam";
  Shoot("chain_passing_obstruction.png");

  // Each human's chest shows in the body colour; the beam's far end in its orange.
  for (const auto& h : humans) {
    const Rgb c = At(h->GetAnimator()->BonePosition(HumanBone::Chest));
    EXPECT_GT(c.b, c.r + 60) << h->GetNode().Name();
  }
  const Rgb b = At(beam->TransformPoint({0.8f, 0, 0}));
  EXPECT_GT(b.r, b.b + 80);
  // The chain hangs as one line: each human's hands reach the feet of the one above.
  for (std::size_t i = 1; i < humans.size(); ++i) {
    const Animator& a = *humans[i]->GetAnimator();
    const Vec3 grip = (humans[i - 1]->LeftFoot().Position() + humans[i - 1]->RightFoot().Position()) * 0.5f;
    const Vec3 hands = (a.BonePosition(HumanBone::LeftHand) + a.BonePosition(HumanBone::RightHand)) * 0.5f;
    EXPECT_LT(glm::length(hands - grip), 0.3f) << humans[i]->GetNode().Name();
  }
}

}  // namespace
}  // namespace sky

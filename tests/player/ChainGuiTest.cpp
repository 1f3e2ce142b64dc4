// A chain of six shipped humans hanging from a moving group node passes an obstruction beam;
// drawn offscreen and read back from the screenshot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/Spawn.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "player/PlayerGroup.h"
#include "support/OffscreenGl.h"

namespace sky {
namespace {

using test::Rgb;

class ChainGuiTest : public test::ScreenshotTest {
 protected:
  Rgb At(const Vec3& world) const {
    const Vec3 p = camera->WorldToScreenPoint(world, engine.screenSize);
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    EXPECT_TRUE(x >= 0 && y >= 0 && x < width && y < height) << "off screen";
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    return test::PixelAt(pixels, width, x, y);
  }

  Camera* camera = nullptr;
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

  // Each human's chest shows in the body colour; the beam, between its bands, in the hazard red.
  for (const auto& h : humans) {
    const Rgb c = At(h->GetAnimator()->BonePosition(HumanBone::Chest));
    EXPECT_GT(c.b, c.r + 60) << h->GetNode().Name();
  }
  const Rgb b = At(beam->TransformPoint({0.45f, 0, 0}));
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

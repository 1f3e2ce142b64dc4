/*
 * Builds rigs that hang a chain of humans from a bar and checks what they spawn. A test makes a
 * rig with MakeRig, runs frames so the component does its work, then reads the result from the
 * children of the humans' parent and from the animation trace. Capture is switched on in SetUp,
 * before a rig exists, so the hold-motion requests made while spawning can be counted afterwards.
 * Child order stands for chain order, with the human at the bar first.
 */
#include <gtest/gtest.h>

#include "level/LevelTestSupport.h"
#include "level/WaitingHuman.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "player/Human.h"
#include "player/LayerNo.h"

namespace sky {
namespace {

using test::ExpectNear;

class WaitingHumanTest : public testing::Test {
 protected:
  void SetUp() override {
    engine.dataDir = SKY_FIXTURES_DIR "/level";
    engine.trace.Capture();
  }
  // A rig at (0, 4, 10) with its bar grips 0.6 apart and the humans' parent off to one side.
  WaitingHuman& MakeRig(std::size_t humans, const char* templateName = "humans/waiter") {
    // The first test expects _localPosX to have taken effect without a frame, though it is set
    // after AddComponent, so the rig's creation step has to wait until this scope ends with the
    // fields filled in.
    Scene::BuildScope scope(engine.scene);
    Node& node = engine.scene.CreateNode("Waiting" + std::to_string(++_rigs));
    node.SetPosition(Vec3(0, 4, 10));
    Node& parent = engine.scene.CreateNode("Humans", &node);
    parent.SetLocalPosition(Vec3(5, -1, 2));
    Node& sumple = engine.scene.CreateNode("Sumple", &node);
    Node& left = engine.scene.CreateNode("BarLeft", &node);
    Node& right = engine.scene.CreateNode("BarRight", &node);
    left.SetLocalPosition(Vec3(-0.3f, 0, 0));
    right.SetLocalPosition(Vec3(0.3f, 0, 0));
    WaitingHuman& rig = node.AddComponent<WaitingHuman>();
    rig._humanParent = parent;
    rig._humanSumple = sumple;
    rig._left = left;
    rig._right = right;
    rig._localPosX = 0.7f;
    for (std::size_t i = 0; i < humans; ++i) rig._humanPrefs.push_back({{templateName}});
    return rig;
  }
  // Children without a Human are left out, so a stray copy can't be noticed here; the test with a
  // plain block checks ChildCount as well.
  std::vector<Human*> Spawned(const WaitingHuman& rig) const {
    std::vector<Human*> out;
    for (const auto& child : rig._humanParent->Children())
      if (Human* h = child->GetComponent<Human>()) out.push_back(h);
    return out;
  }
  /// Hold-motion requests of the humans under `rig`.
  int HoldRequests(const WaitingHuman& rig) const {
    // The trace keeps the records of earlier rigs in the same test. Numbered rig names make this
    // prefix unique, so only the present rig's humans are counted.
    const std::string under = rig._humanParent->Path() + "/";
    int n = 0;
    for (const TraceRecord& r : engine.trace.RecordsOfType("anim"))
      n += r.Str("node").starts_with(under) && r.Str("state") == "HANG_IDLE";
    return n;
  }

  Engine engine;

 private:
  int _rigs = 0;
};

TEST_F(WaitingHumanTest, CreationMovesTheHumansParentSidewaysOnly) {
  WaitingHuman& rig = MakeRig(0);
  ExpectNear(rig._humanParent->LocalPosition(), Vec3(0.7f, -1, 2));
}

TEST_F(WaitingHumanTest, FirstFrameHangsAChainFromTheBarOnTheNotMemberLayer) {
  for (std::size_t n : {0u, 1u, 3u}) {
    SCOPED_TRACE(n);
    WaitingHuman& rig = MakeRig(n);
    engine.RunFrames(1);

    EXPECT_FALSE(rig._humanSumple->ActiveSelf()) << "the placeholder is hidden whatever the list holds";
    const std::vector<Human*> humans = Spawned(rig);
    ASSERT_EQ(humans.size(), n);
    EXPECT_EQ(HoldRequests(rig), static_cast<int>(n)) << "each human plays its hold motion";
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const Human& h = *humans[i];
      const HumanIK& ik = *h.IK();
      EXPECT_EQ(h.GetNode().Layer(), LayerNo::NOT_MEMBER);
      EXPECT_TRUE(ik.HandIK());
      // With three humans, 0 and 1 hold the next one with their feet and 2 does not; a single
      // human is its own bottom.
      EXPECT_EQ(ik.FootIK(), i + 1 < n) << "only the bottom human has its feet free";
      if (i == 0) {
        EXPECT_EQ(ik.GetHoldType(), HoldType::Horizontal);
        EXPECT_EQ(ik.Left(), rig._left.Get());
        EXPECT_EQ(ik.Right(), rig._right.Get());
      } else {
        EXPECT_EQ(ik.GetHoldType(), HoldType::Virtical);
        EXPECT_EQ(ik.Left(), &humans[i - 1]->LeftFoot());
        EXPECT_EQ(ik.Right(), &humans[i - 1]->RightFoot());
      }
    }
    if (n > 0) {
      // The top human sits between the grips, shifted by its bar offset in its parent's frame.
      const Vec3 grip = (rig._left->Position() + rig._right->Position()) * 0.5f;
      // The grips' midpoint is (0, 4, 10) and the parent now stands at (0.7, 3, 12), which gives
      // (-0.7, 1, -2) in its frame and (-0.6, -1, -1.7) with the offset added.
      ExpectNear(humans[0]->GetNode().LocalPosition(),
                 rig._humanParent->InverseTransformPoint(grip) + Vec3(0.1f, -2, 0.3f));
    }
    engine.scene.Destroy(rig.GetNode());
  }
}

// The list reads human, plain block, human. The chain stops at index 1, so the valid third
// template is not spawned either.
TEST_F(WaitingHumanTest, ATemplateThatIsNotAHumanEndsTheChainThere) {
  LogCapture log;
  WaitingHuman& rig = MakeRig(1);
  rig._humanPrefs.push_back({{"blocks/plain"}});
  rig._humanPrefs.push_back({{"humans/waiter"}});
  engine.RunFrames(2);
  EXPECT_EQ(Spawned(rig).size(), 1u);
  EXPECT_EQ(rig._humanParent->ChildCount(), 1u) << "the copy that is no human is removed";
  EXPECT_EQ(log.Count(LogLevel::Error, "human 1"), 1);
  EXPECT_TRUE(Spawned(rig)[0]->IK()->FootIK()) << "it was given a human to carry when it attached";
}

}  // namespace
}  // namespace sky

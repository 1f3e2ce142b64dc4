/*
 * Blocks are assembled by hand in an empty scene, frames are run, and the tests check what the
 * rails block did to its rigs and rail nodes. Segments go under one rail node and into the block's
 * list, rigs go under the block root, and both must be in place before the first frame because the
 * work is done then and not repeated. That frame copies the rail line with an offset and moves
 * each rig whose z lies on a segment onto the same offset line. The expected points are worked out
 * by hand from the authored segments.
 */
#include <gtest/gtest.h>

#include "level/LevelTestSupport.h"
#include "level/RailsBlock.h"
#include "level/WaitingHuman.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

using test::ExpectNear;
using test::MakeSegment;

class RailsBlockTest : public testing::Test {
 protected:
  RailsBlock& MakeBlock() {
    Node& root = engine.scene.CreateNode("Block");
    root.SetPosition(Vec3(0, 0, 0));
    // The member is overwritten by each call, so AddSegment and RailNodes work on the block made
    // last.
    rails = &engine.scene.CreateNode("Rails", &root);
    RailsBlock& block = root.AddComponent<RailsBlock>();
    return block;
  }
  RailsObject& AddSegment(RailsBlock& block, const Vec3& start, const Vec3& end) {
    // The name takes the current list size, so the segments of a fresh block are Rail0, Rail1 and
    // so on. A dangling entry counts too.
    RailsObject& s =
        MakeSegment<RailsObject>(engine.scene, rails, "Rail" + std::to_string(block._objects.size()), start, end);
    block._objects.emplace_back(s);
    return s;
  }
  WaitingHuman& AddRig(RailsBlock& block, const Vec3& at) {
    Node& node = engine.scene.CreateNode("Waiting" + std::to_string(block._waitings.size()), &block.GetNode());
    node.SetPosition(at);
    WaitingHuman& rig = node.AddComponent<WaitingHuman>();  // no templates: a bare rig
    block._waitings.emplace_back(rig);
    return rig;
  }
  std::vector<Node*> RailNodes() const {
    std::vector<Node*> out;
    // Dead children are passed over. The order of the children is kept, and the copy test relies
    // on it: authored segments first, their copies after them.
    for (const auto& child : rails->Children())
      if (child->IsAlive()) out.push_back(child.get());
    return out;
  }

  Engine engine;
  Node* rails = nullptr;
};

TEST_F(RailsBlockTest, FirstFrameSnapsEachRigOntoTheCopiedLineAtItsOwnZ) {
  RailsBlock& block = MakeBlock();
  // A level run, a step up at z = 10 into a descent, a gap, then a vertical drop at z = 30.
  AddSegment(block, {0, 1, 0}, {0, 1, 10});
  AddSegment(block, {0, 3, 10}, {2, -1, 20});
  AddSegment(block, {4, 5, 30}, {4, 1, 30});
  struct Case {
    const char* what;
    Vec3 rig;
    Vec3 expected;
  };
  const Vec3 o(0, 0.25f, 0);  // the default copy offset
  // The rig's z picks the segment and gives t. For the descent, z = 15 gives t = (15 - 10) / (20 -
  // 10) = 0.5, so the point is halfway from (0, 3, 10) to (2, -1, 20), which is (1, 1, 15), and
  // the offset raises y to 1.25. The vertical segment has no z span to divide by, so the nearest
  // point is used there.
  const Case cases[] = {
      {"at the first start: t = 0", {3, 7, 0}, Vec3(0, 1, 0) + o},
      {"inside the first segment; x and y follow the rail", {3, 7, 5}, Vec3(0, 1, 5) + o},
      {"on a shared z the earlier segment wins (its end, t = 1)", {-2, 0, 10}, Vec3(0, 1, 10) + o},
      {"inside the descent", {9, 9, 15}, Vec3(1, 1, 15) + o},
      {"at the last sloped end: t = 1", {0, 0, 20}, Vec3(2, -1, 20) + o},
      {"in the gap between segments: left alone", {1, 2, 25}, Vec3(1, 2, 25)},
      {"before the first start: left alone", {1, 2, -0.5f}, Vec3(1, 2, -0.5f)},
      {"beyond the last end: left alone", {1, 2, 31}, Vec3(1, 2, 31)},
      {"on a segment whose ends share z: the nearest point of it", {9, 4, 30}, Vec3(4, 4, 30) + o},
      {"above that segment: clamped to its start", {9, 8, 30}, Vec3(4, 5, 30) + o},
  };
  std::vector<WaitingHuman*> rigs;
  for (const Case& c : cases) rigs.push_back(&AddRig(block, c.rig));

  engine.RunFrames(1);

  for (std::size_t i = 0; i < rigs.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ExpectNear(rigs[i]->Transform().Position(), cases[i].expected);
  }
  // Once only: a rig moved away afterwards stays where it was put.
  rigs[1]->Transform().SetPosition(Vec3(7, 7, 5));
  // The new place still has z = 5, inside the first segment, so a second snap would pull the rig
  // back to (0, 1.25, 5).
  engine.RunFrames(2);
  ExpectNear(rigs[1]->Transform().Position(), Vec3(7, 7, 5));
}

TEST_F(RailsBlockTest, SegmentsRunningAgainstZSnapNothing) {
  RailsBlock& block = MakeBlock();
  // The rig's z = 5 lies between the two ends, but the segment starts at 10 and ends at 0, so no z
  // is both past its start and before its end.
  AddSegment(block, {0, 1, 10}, {0, 1, 0});
  WaitingHuman& rig = AddRig(block, {3, 2, 5});
  engine.RunFrames(1);
  ExpectNear(rig.Transform().Position(), Vec3(3, 2, 5));
}

TEST_F(RailsBlockTest, AZeroLengthSegmentGivesItsStart) {
  RailsBlock& block = MakeBlock();
  // Start and end coincide, so neither the z span nor the length can serve as a divisor. The
  // result must still be finite: the start plus the default offset, y = 2 + 0.25.
  AddSegment(block, {1, 2, 3}, {1, 2, 3});
  WaitingHuman& rig = AddRig(block, {0, 0, 3});
  engine.RunFrames(1);
  ExpectNear(rig.Transform().Position(), Vec3(1, 2.25f, 3));
}

TEST_F(RailsBlockTest, FirstFrameCopiesTheRailLineOnceUnderTheFirstSegmentsParent) {
  RailsBlock& block = MakeBlock();
  block.GetNode().SetPosition(Vec3(5, 0, 0));
  // The offset has a z part here, so the rig is looked up at its own z = 5 but lands at z = 5 - 1
  // = 4.
  block._copyOffset = Vec3(0, 0.5f, -1);
  RailsObject& a = AddSegment(block, {5, 1, 0}, {5, 1, 10});
  RailsObject& b = AddSegment(block, {5, 1, 10}, {5, -1, 20});
  b.GetNode().SetEulerAngles(Vec3(10, 30, 0));
  WaitingHuman& rig = AddRig(block, {0, 0, 5});

  engine.RunFrames(1);

  std::vector<Node*> nodes = RailNodes();
  ASSERT_EQ(nodes.size(), 4u) << "two authored segments and their two copies";
  const RailsObject* authored[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Node& copy = *nodes[2 + i];
    const Node& original = authored[i]->GetNode();
    EXPECT_EQ(copy.Name(), original.Name());
    ExpectNear(copy.Position(), original.Position() + block._copyOffset);
    // A quaternion and its negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(copy.Rotation(), original.Rotation())), 1.0f, 1e-5f);
    // The copy's own markers moved with it; the authored segment is untouched.
    RailsObject* copied = copy.GetComponent<RailsObject>();
    ASSERT_TRUE(copied && copied->StartTr() && copied->EndTr());
    // A copy whose references still pointed at the authored markers would pass the null check
    // above, so identity is compared as well.
    EXPECT_NE(copied->StartTr(), authored[i]->StartTr());
    ExpectNear(copied->StartTr()->Position(), authored[i]->StartTr()->Position() + block._copyOffset);
    ExpectNear(copied->EndTr()->Position(), authored[i]->EndTr()->Position() + block._copyOffset);
  }
  ASSERT_EQ(block.Objects().size(), 2u) << "the copies are not followed";
  EXPECT_EQ(block.Objects()[0].Get(), &a);
  {
    SCOPED_TRACE("snapping uses the same offset");
    ExpectNear(rig.Transform().Position(), Vec3(5, 1.5f, 4));
  }

  engine.RunFrames(3);
  EXPECT_EQ(RailNodes().size(), 4u);
}

TEST_F(RailsBlockTest, EmptyOrBrokenSegmentListsAreSkippedWithoutHarm) {
  RailsBlock& empty = MakeBlock();
  AddRig(empty, {1, 1, 1});
  RailsBlock& broken = MakeBlock();
  broken._objects.emplace_back();  // a dangling entry
  RailsObject& good = AddSegment(broken, {0, 0, 0}, {0, 0, 4});
  good._endTr.Reset();
  // The rig's z = 2 lies between 0 and 4, so only the missing marker keeps it from being moved.
  WaitingHuman& rig = AddRig(broken, {1, 1, 2});
  engine.RunFrames(1);
  EXPECT_TRUE(empty.IsAlive());
  SCOPED_TRACE("a segment without an end marker spans nothing");
  ExpectNear(rig.Transform().Position(), Vec3(1, 1, 2));
}

}  // namespace
}  // namespace sky

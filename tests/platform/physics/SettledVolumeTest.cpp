#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/physics/PhysicsTestSupport.h"

namespace sky::test {
namespace {

// Volumes that have not changed rest: the step leaves them alone and they sit in Bullet's fixed
// tree; any later change to them, their node or an ancestor must still reach the simulation.
class SettledVolumeTest : public testing::Test, public PhysicsFixture {};

TEST_F(SettledVolumeTest, ChangesToASettledVolumeTakeEffect) {
  struct Case {
    std::string name;
    std::function<void(Node& grand, Node& parent, Node& box)> change;
    // Run before the volume settles: it rests out of the world until `change` brings it back.
    std::function<void(Node& grand, Node& parent, Node& box)> before = {};
  };
  const std::vector<Case> cases = {
      {"grandparent moves",
       [](Node& grand, Node&, Node&) {
         grand.SetLocalPosition({-3, 0, 0});
       }},
      {"parent moves",
       [](Node&, Node& parent, Node&) {
         parent.SetPosition({0, 0, 0});
       }},
      {"parent grows",
       [](Node&, Node& parent, Node&) {
         parent.SetLocalScale({7, 1, 1});
       }},
      {"box grows",
       [](Node&, Node&, Node& box) {
         box.GetComponent<BoxCollider>()->SetSize({7, 1, 1});
       }},
      {"centre moves",
       [](Node&, Node&, Node& box) {
         box.GetComponent<BoxCollider>()->SetCenter({-3, 0, 0});
       }},
      {"layer starts to meet", [](Node&, Node&, Node& box) { box.SetLayer(kNotMember); }},
      {"layer table starts to meet",
       [this](Node&, Node&, Node&) {
         LayerTable t = TestLayers();
         t.SetMeet(kMember, kDefault, true);
         engine.Get<PhysicsLayers>().SetTable(t);
       }},
      {"grandparent reactivated", [](Node& grand, Node&, Node&) { grand.SetActive(true); },
       [](Node& grand, Node&, Node&) { grand.SetActive(false); }},
      {"collider re-enabled", [](Node&, Node&, Node& box) { box.GetComponent<BoxCollider>()->SetEnabled(true); },
       [](Node&, Node&, Node& box) { box.GetComponent<BoxCollider>()->SetEnabled(false); }},
      {"moved under another parent",
       [this](Node&, Node&, Node& box) { box.SetParent(&engine.scene.CreateNode("Elsewhere"), false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 1 m trigger box two levels down, 3 m to the side of a member on a layer it meets, or around
    // the member on a layer it does not meet.
    const bool layerCase = c.name.starts_with("layer");
    const bool reactivated = static_cast<bool>(c.before);
    Node& grand = engine.scene.CreateNode("Grand");
    Node& parent = engine.scene.CreateNode("Parent", &grand);
    parent.SetLocalPosition({layerCase || reactivated ? 0.0f : 3.0f, 0, 0});
    Node& box = Box("Box", Vec3(0), Vec3(1), layerCase ? kDefault : kNotMember, true);
    box.SetParent(&parent, false);
    Node& member = Sphere("Member", Vec3(0), kMember, true, Body::Kinematic, 0.3f);
    if (c.before) c.before(grand, parent, box);
    Frames(5);
    ASSERT_EQ(Rec(member).count, 0);

    c.change(grand, parent, box);
    Frames(2);
    EXPECT_EQ(Rec(member).count, 1);
    engine.scene.Destroy(grand);
    engine.scene.Destroy(member);
    if (Node* other = engine.scene.Find("Elsewhere")) engine.scene.Destroy(*other);
    engine.Get<PhysicsLayers>().SetTable(TestLayers());
    Frames(1);
  }
}

TEST_F(SettledVolumeTest, AVolumeMovedUnderNodesWithoutCollidersFollowsThem) {
  // Nodes that never held a collider are passed by when they change, until one is put under them.
  Node& holder = engine.scene.CreateNode("Holder");
  Node& carrier = engine.scene.CreateNode("Carrier", &holder);
  holder.SetLocalPosition({3, 0, 0});
  Node& box = Box("Box", Vec3(0, 0, 10), Vec3(1), kNotMember, true);
  Node& member = Sphere("Member", Vec3(0), kMember, true, Body::Kinematic, 0.3f);
  Frames(3);
  box.SetParent(&carrier, false);
  box.SetLocalPosition(Vec3(0));
  Frames(5);
  ASSERT_EQ(Rec(member).count, 0);
  holder.SetLocalPosition(Vec3(0));
  Frames(2);
  EXPECT_EQ(Rec(member).count, 1);
}

TEST_F(SettledVolumeTest, ALongTrackOfVolumesIsEnteredBoxByBox) {
  // Boxes laid out in order along z, as a level lays out its blocks, with a member sweeping past;
  // a third of the way along, every other box still ahead is removed.
  constexpr int kBoxes = 120;
  std::vector<Node*> boxes;
  for (int j = 0; j < kBoxes; ++j)
    boxes.push_back(&Box("Box" + std::to_string(j), {0, 0, 1.5f * j + 2}, Vec3(1), kNotMember, true));
  std::vector<bool> removed(kBoxes, false);
  Node& member = Sphere("Member", Vec3(0), kMember, true, Body::Kinematic, 0.3f);
  for (int frame = 1; member.Position().z < 1.5f * kBoxes + 2; ++frame) {
    member.SetPosition({0, 0, 0.3f * frame});
    Frames(1);
    if (frame == 200)
      for (int j = 1; j < kBoxes; j += 2)
        if (boxes[j]->LocalPosition().z > member.Position().z + 1) {
          engine.scene.Destroy(*boxes[j]);
          removed[j] = true;
        }
  }
  int kept = 0;
  for (int j = 0; j < kBoxes; ++j)
    if (!removed[j]) {
      EXPECT_EQ(Rec(*boxes[j]).count, 1) << j;
      ++kept;
    }
  EXPECT_LT(kept, kBoxes * 3 / 4);  // the removal happened
  EXPECT_EQ(Rec(member).count, kept);
}

}  // namespace
}  // namespace sky::test

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {
namespace {

// A root, a scaled middle node and a leaf, plus an unrelated root to re-parent under.
struct Chain {
  Engine engine;
  Node& root = engine.scene.CreateNode("Root");
  Node& mid = engine.scene.CreateNode("Mid", &root);
  Node& leaf = engine.scene.CreateNode("Leaf", &mid);
  Node& other = engine.scene.CreateNode("Other");

  Chain() {
    root.SetLocalPosition({1, 2, 3});
    root.SetLocalEulerAngles({0, 30, 0});
    mid.SetLocalPosition({0, -1, 0});
    mid.SetLocalScale({2, 2, 2});
    leaf.SetLocalPosition({0.5f, 0, 0.25f});
    leaf.SetLocalEulerAngles({10, 0, 5});
    other.SetLocalPosition({-4, 0, 0});
    other.SetLocalEulerAngles({0, -90, 0});
  }

  // The leaf's world transform composed from scratch along its current parents.
  Mat4 Composed() const {
    Mat4 m = leaf.LocalMatrix();
    for (const Node* n = leaf.Parent(); n; n = n->Parent()) m = n->LocalMatrix() * m;
    return m;
  }
  Quat ComposedRotation() const {
    Quat q = leaf.LocalRotation();
    for (const Node* n = leaf.Parent(); n; n = n->Parent()) q = n->LocalRotation() * q;
    return q;
  }
};

// World transforms are kept per node between changes: every way of changing a transform on the
// path to the root must show in the leaf's next read, and its stamp must grow.
TEST(NodeTransformTest, EveryChangeOnThePathToTheRootShowsInTheNextRead) {
  struct Case {
    std::string name;
    std::function<void(Chain&)> change;
  };
  const std::vector<Case> cases = {
      {"root local position",
       [](Chain& c) {
         c.root.SetLocalPosition({5, 0, 0});
       }},
      {"root local rotation",
       [](Chain& c) {
         c.root.SetLocalRotation(AngleAxis(45, {1, 0, 0}));
       }},
      {"root euler angles",
       [](Chain& c) {
         c.root.SetLocalEulerAngles({0, 0, 60});
       }},
      {"mid scale",
       [](Chain& c) {
         c.mid.SetLocalScale({1, 3, 1});
       }},
      {"mid world position",
       [](Chain& c) {
         c.mid.SetPosition({0, 7, 0});
       }},
      {"mid world rotation",
       [](Chain& c) {
         c.mid.SetRotation(AngleAxis(90, {0, 0, 1}));
       }},
      {"mid rotate",
       [](Chain& c) {
         c.mid.Rotate({0, 15, 0});
       }},
      {"root rotate around",
       [](Chain& c) {
         c.root.RotateAround({0, 0, 0}, {0, 1, 0}, 40);
       }},
      {"leaf local position",
       [](Chain& c) {
         c.leaf.SetLocalPosition({0, 1, 0});
       }},
      {"mid under another root, local kept", [](Chain& c) { c.mid.SetParent(&c.other, false); }},
      {"leaf to the scene root, local kept", [](Chain& c) { c.leaf.SetParent(nullptr, false); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Chain c;
    // Read first, so the kept transforms are current before the change.
    const Mat4 before = c.leaf.LocalToWorld();
    (void)c.leaf.Rotation();
    (void)c.mid.Position();
    const std::uint64_t stamp = c.leaf.TransformStamp();
    EXPECT_EQ(c.leaf.TransformStamp(), stamp);  // reading changes nothing

    k.change(c);
    EXPECT_GT(c.leaf.TransformStamp(), stamp);
    const Mat4 after = c.leaf.LocalToWorld();
    const Mat4 expected = c.Composed();
    EXPECT_NE(after, before);
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) EXPECT_NEAR(after[col][row], expected[col][row], 1e-5f);
    EXPECT_NEAR(std::abs(glm::dot(c.leaf.Rotation(), c.ComposedRotation())), 1, 1e-6f);
    EXPECT_LT(glm::length(c.leaf.Position() - Vec3(expected[3])), 1e-5f);
  }
}

TEST(NodeTransformTest, ChangesElsewhereLeaveTheStampAlone) {
  Chain c;
  Node& sibling = c.engine.scene.CreateNode("Sibling", &c.mid);
  const std::uint64_t stamp = c.leaf.TransformStamp();
  sibling.SetLocalPosition({9, 9, 9});
  c.other.SetLocalPosition({1, 1, 1});
  EXPECT_EQ(c.leaf.TransformStamp(), stamp);
  // Re-parenting with the world pose kept still counts: the local transform was rewritten.
  c.root.SetParent(&c.other, true);
  EXPECT_GT(c.leaf.TransformStamp(), stamp);
  EXPECT_LT(glm::length(c.leaf.Position() - Vec3(c.Composed()[3])), 1e-5f);
}

}  // namespace
}  // namespace sky

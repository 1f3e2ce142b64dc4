// Drawing between game steps: a node's drawn pose lies between where the last two steps left it,
// through its parents, and nodes that did not move, were created or re-parented in the last step
// draw where they are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/Engine.h"

namespace sky {
namespace {

MATCHER_P2(Near, v, eps, "") { return glm::length(arg - v) <= eps; }

Vec3 DrawnAt(const Node& n, float alpha) {
  Vec3 p;
  Quat q;
  n.InterpolatedWorldPose(alpha, p, q);
  EXPECT_THAT(Vec3(n.InterpolatedLocalToWorld(alpha)[3]), Near(p, 1e-5f));
  return p;
}

TEST(NodeInterpolation, DrawnPoseLiesBetweenTheTwoStepPoses) {
  Engine engine;
  Node& parent = engine.scene.CreateNode("Parent");
  Node& child = engine.scene.CreateNode("Child", &parent);
  child.SetLocalPosition({0, 1, 0});
  engine.Step(1 / 60.f);
  parent.SetPosition({0, 0, 0});
  parent.SetLocalEulerAngles({0, 0, 0});
  engine.Step(1 / 60.f);
  // One step: the parent moves 2 along x and turns 90 degrees about z; the child stays put in it.
  parent.SetPosition({1, 0, 0});  // a first move in the step keeps the pose the step began with
  parent.SetPosition({2, 0, 0});
  parent.SetLocalEulerAngles({0, 0, 90});
  for (const float alpha : {0.0f, 0.25f, 0.5f, 1.0f}) {
    SCOPED_TRACE(alpha);
    EXPECT_THAT(DrawnAt(parent, alpha), Near(Vec3(2 * alpha, 0, 0), 1e-5f));
    Vec3 p;
    Quat q;
    parent.InterpolatedWorldPose(alpha, p, q);
    EXPECT_NEAR(glm::degrees(glm::angle(q)), 90 * alpha, 1e-2f);
    // The child rides the drawn parent: on the arc from (0, 1) to (-1, 0) about the parent.
    const float turn = glm::radians(90 * alpha);
    EXPECT_THAT(DrawnAt(child, alpha), Near(Vec3(2 * alpha - std::sin(turn), std::cos(turn), 0), 1e-4f));
  }
  // A step in which nothing moves draws the pose it has, whatever the fraction.
  engine.Step(1 / 60.f);
  EXPECT_THAT(DrawnAt(parent, 0.0f), Near(Vec3(2, 0, 0), 1e-6f));
  EXPECT_THAT(DrawnAt(child, 0.3f), Near(child.Position(), 1e-5f));
}

TEST(NodeInterpolation, NewAndReparentedNodesDrawWhereTheyAre) {
  Engine engine;
  Node& a = engine.scene.CreateNode("A");
  Node& b = engine.scene.CreateNode("B");
  b.SetPosition({10, 0, 0});
  Node& moved = engine.scene.CreateNode("Moved", &a);
  engine.Step(1 / 60.f);
  Node& born = engine.scene.CreateNode("Born");
  born.SetPosition({5, 5, 5});  // placed in the step it was made in: no earlier pose to come from
  moved.SetParent(&b);          // the pose it had belongs to another parent
  moved.SetLocalPosition({0, 1, 0});
  EXPECT_THAT(DrawnAt(born, 0.0f), Near(Vec3(5, 5, 5), 1e-6f));
  EXPECT_THAT(DrawnAt(moved, 0.0f), Near(Vec3(10, 1, 0), 1e-6f));
  // From the next step on they interpolate like any node.
  engine.Step(1 / 60.f);
  born.SetPosition({7, 5, 5});
  EXPECT_THAT(DrawnAt(born, 0.5f), Near(Vec3(6, 5, 5), 1e-6f));
}

}  // namespace
}  // namespace sky

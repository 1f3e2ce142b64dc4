#pragma once
// Small block fixtures built in code: segments with their two markers, and block roots.
#include <gtest/gtest.h>

#include "level/BuildingObject.h"
#include "level/RailsObject.h"
#include "platform/scene/Scene.h"

namespace sky::test {

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float eps = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

/// A segment node at world `start` under `parent`, its markers at `start` and `end`.
template <class Segment>
Segment& MakeSegment(Scene& scene, Node* parent, const std::string& name, const Vec3& start, const Vec3& end) {
  Node& node = scene.CreateNode(name, parent);
  node.SetPosition(start);
  Node& s = scene.CreateNode("Start", &node);
  Node& e = scene.CreateNode("End", &node);
  s.SetPosition(start);
  e.SetPosition(end);
  Segment& segment = node.AddComponent<Segment>();
  segment._startTr = s;
  segment._endTr = e;
  return segment;
}

}  // namespace sky::test

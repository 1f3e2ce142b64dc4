#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "platform/physics/ExactTriggerTests.h"
#include "platform/physics/PhysicsTestSupport.h"

namespace sky::test {
namespace {

TEST(SegmentBoxDistance, KnownCases) {
  const btVector3 unit(1, 1, 1);
  struct Case {
    const char* name;
    btVector3 a, b;
    btScalar d2, at;  // at: where it is least, or -1 where that is a stretch
  };
  for (const Case& c : {
           Case{"inside", {0.2f, 0, 0}, {-0.2f, 0.5f, 0}, 0, -1},
           Case{"through, ends outside", {-3, 0.5f, 0}, {3, 0.5f, 0}, 0, -1},
           Case{"end nearest, over a face", {0, 3, 0}, {0, 5, 0}, 4, 0},
           Case{"other end nearest", {5, 5, 5}, {2, 1, 1}, 1, 1},
           Case{"along a face, level", {-4, 2, 0.5f}, {4, 2, 0.5f}, 1, -1},
           Case{"past an edge, across it", {3, 1, -2}, {1, 3, 2}, 2, 0.5f},
           Case{"skew past a corner", {3, 0, 2}, {0, 3, 2}, 1.5f, 0.5f},
           Case{"a point", {2, -3, 1}, {2, -3, 1}, 5, 0},
       }) {
    SCOPED_TRACE(c.name);
    btScalar at = -1;
    EXPECT_NEAR(SegmentBoxDistance2(c.a, c.b, unit, &at), c.d2, 1e-5f);
    if (c.at >= 0) {
      EXPECT_NEAR(at, c.at, 1e-5f);
    }
  }
}

// The squared distance along the segment is convex, so a ternary search finds its least value.
btScalar SearchedDistance2(const btVector3& a, const btVector3& b, const btVector3& h) {
  const auto at = [&](btScalar t) {
    const btVector3 p = a + (b - a) * t;
    btScalar d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar out = std::max(std::abs(p[i]) - h[i], btScalar(0));
      d2 += out * out;
    }
    return d2;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (at(static_cast<btScalar>(m1)) < at(static_cast<btScalar>(m2)))
      hi = m2;
    else
      lo = m1;
  }
  return std::min({at(0), at(1), at(static_cast<btScalar>(lo))});
}

TEST(SegmentBoxDistance, MatchesASearchAlongTheSegment) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-4, 4), size(0.05f, 2);
  for (int i = 0; i < 2000; ++i) {
    const btVector3 h(size(rng), size(rng), size(rng));
    const btVector3 a(pos(rng), pos(rng), pos(rng)), b(pos(rng), pos(rng), pos(rng));
    const btScalar want = SearchedDistance2(a, b, h);
    ASSERT_NEAR(SegmentBoxDistance2(a, b, h), want, 1e-4f * std::max(btScalar(1), want)) << "case " << i;
  }
}

// One step of collision detection between two volumes, one of them a trigger, in a world with the
// closed forms or with Bullet's own algorithms.
struct PairResult {
  bool contact = false;
  btScalar distance = 0;  // the least of the contact points
};

PairResult Detect(bool exact, btCollisionShape& round, const btTransform& roundPose, btBoxShape& box,
                  const btTransform& boxPose, bool roundFirst) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  std::unique_ptr<ExactTriggerTests> tests;
  if (exact) tests = std::make_unique<ExactTriggerTests>(dispatcher, config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  btCollisionObject a, b;
  a.setCollisionShape(&round);
  a.setWorldTransform(roundPose);
  a.setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  b.setCollisionShape(&box);
  b.setWorldTransform(boxPose);
  world.addCollisionObject(roundFirst ? &a : &b);
  world.addCollisionObject(roundFirst ? &b : &a);
  world.performDiscreteCollisionDetection();
  PairResult r;
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btScalar d = m->getContactPoint(j).getDistance();
      r.distance = r.contact ? std::min(r.distance, d) : d;
      r.contact = true;
    }
  }
  world.removeCollisionObject(&a);
  world.removeCollisionObject(&b);
  return r;
}

TEST(ExactTriggerPairs, AgreeWithBulletsOwnTests) {
  // Spheres and capsules of every axis against turned boxes, placed near the box's surface, where
  // the answer changes: whether they touch, overlap, and how far apart they are.
  // Contact points are kept out to a wider breaking distance than the world's, so that distances
  // well clear of the box are compared too.
  struct Wider {
    btScalar was = gContactBreakingThreshold;
    Wider() { gContactBreakingThreshold = 0.5f; }
    ~Wider() { gContactBreakingThreshold = was; }
  } wider;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1, 1), size(0.1f, 1.5f), angle(-3.14f, 3.14f);
  int contacts = 0, overlaps = 0, compared = 0;
  for (int i = 0; i < 600; ++i) {
    const btVector3 half(size(rng), size(rng), size(rng));
    btBoxShape box(half);
    const btScalar radius = size(rng) * 0.5f;
    std::unique_ptr<btConvexShape> round;
    switch (i % 4) {
      case 0:
        round = std::make_unique<btSphereShape>(radius);
        break;
      case 1:
        round = std::make_unique<btCapsuleShapeX>(radius, size(rng));
        break;
      case 2:
        round = std::make_unique<btCapsuleShape>(radius, size(rng));
        break;
      default:
        round = std::make_unique<btCapsuleShapeZ>(radius, size(rng));
    }
    const btTransform boxPose(btQuaternion(btVector3(unit(rng), unit(rng), unit(rng) + 2).normalized(), angle(rng)),
                              btVector3(unit(rng), unit(rng), unit(rng)) * 3);
    // A point on the box's surface, pushed out along a random direction by about the radius.
    btVector3 dir(unit(rng), unit(rng), unit(rng));
    dir = dir.fuzzyZero() ? btVector3(0, 1, 0) : dir.normalized();
    btVector3 onBox = dir * 10;
    for (int k = 0; k < 3; ++k) onBox[k] = std::clamp(onBox[k], -half[k], half[k]);
    const btVector3 centre = boxPose(onBox + dir * (radius + 0.3f * unit(rng)));
    const btTransform roundPose(btQuaternion(btVector3(unit(rng), unit(rng) + 2, unit(rng)).normalized(), angle(rng)),
                                centre);
    const bool roundFirst = i % 3 != 0;
    const PairResult want = Detect(false, *round, roundPose, box, boxPose, roundFirst);
    const PairResult got = Detect(true, *round, roundPose, box, boxPose, roundFirst);
    SCOPED_TRACE(testing::Message() << "case " << i << ": Bullet " << want.contact << " " << want.distance
                                    << ", closed form " << got.contact << " " << got.distance);
    // Bullet's iterations stop within a tolerance; at the edges of contact the two may differ.
    const btScalar slack = 2e-3f;
    if (want.contact && got.contact) {
      ++contacts;
      if (want.distance > slack || got.distance > slack) {
        ++compared;
        EXPECT_NEAR(got.distance, want.distance, slack);
      } else if (want.distance < -slack) {
        ++overlaps;
        EXPECT_LE(got.distance, 0);
      }
    } else if (want.contact != got.contact) {
      const btScalar breaking = std::min(round->getContactBreakingThreshold(gContactBreakingThreshold),
                                         box.getContactBreakingThreshold(gContactBreakingThreshold));
      EXPECT_NEAR(want.contact ? want.distance : got.distance, breaking, slack) << "only at the breaking distance";
    }
  }
  // The placement reaches every kind of answer.
  EXPECT_GT(compared, 50);
  EXPECT_GT(overlaps, 50);
  EXPECT_GT(contacts, compared + overlaps);
}

class ExactTriggerWorldTest : public testing::Test, public PhysicsFixture {};

TEST_F(ExactTriggerWorldTest, SolidPairsKeepBulletsContactsAndTriggerPairsRaiseEnters) {
  // A solid capsule and sphere land on a solid box and stay on it: their contacts are Bullet's.
  Box("roof", Vec3(0, -0.5f, 0), Vec3(10, 1, 10), kDefault, false);
  Node& capsule =
      Make<CapsuleCollider>("capsule", Vec3(0, 3, 0), kDefault, false, Body::Dynamic, [](CapsuleCollider& c) {
        c.SetRadius(0.3f);
        c.SetHeight(1.6f);
        c.SetDirection(CapsuleDirection::X);
      });
  Node& ball = Sphere("ball", Vec3(3, 3, 0), kDefault, false, Body::Dynamic, 0.4f);
  // A trigger capsule carried past a trigger box's corner on the diagonal: it enters once, when
  // its surface reaches the box's rounded corner.
  Node& gem = Box("gem", Vec3(0, 0, 20), Vec3(1), kGem, true);
  Node& member =
      Make<CapsuleCollider>("member", Vec3(-2, 0, 18), kMember, true, Body::Kinematic, [](CapsuleCollider& c) {
        c.SetRadius(0.25f);
        c.SetHeight(2);
      });
  Frames(1);
  int enteredAt = -1;
  for (int i = 0; i < 80 && enteredAt < 0; ++i) {
    member.SetLocalPosition(member.LocalPosition() + Vec3(0.025f, 0, 0.025f));
    Frames(1);
    if (Rec(member).count) enteredAt = i;
  }
  Frames(180);
  EXPECT_NEAR(capsule.Position().y, 0.3f, 0.03f);
  EXPECT_NEAR(ball.Position().y, 0.4f, 0.03f);
  // The corner at (-0.5, z 19.5) grown by the box's margin into a rounded one; the capsule's
  // axis is vertical, so the gap is in the plane. Bullet's box margin is 0.04.
  const float margin = 0.04f;
  const Vec3 corner(-0.5f + margin, 0, 19.5f + margin);
  const auto gapAfter = [&](int steps) {
    const Vec3 at = Vec3(-2, 0, 18) + Vec3(0.025f, 0, 0.025f) * float(steps + 1);
    return glm::length(Vec3(at.x, 0, at.z) - corner) - margin - 0.25f;
  };
  ASSERT_GE(enteredAt, 0);
  EXPECT_LE(gapAfter(enteredAt), 0);
  EXPECT_GT(gapAfter(enteredAt - 1), 0);
  EXPECT_EQ(Rec(gem).count, 1);
  EXPECT_EQ(Traced(), 1u);
}

}  // namespace
}  // namespace sky::test

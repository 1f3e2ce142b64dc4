#include <gtest/gtest.h>

#include <array>

#include "platform/anim/QuatOps.h"

namespace sky {
namespace {

// Every lane against glm's, for rotations about each axis, mixed ones, a half
// turn and a non-unit pair (the sign pattern of each term shows in a different lane).
const std::array<Quat, 7> kQuats{
    kIdentity,
    EulerToQuat({90, 0, 0}),
    EulerToQuat({0, 90, 0}),
    EulerToQuat({0, 0, 90}),
    EulerToQuat({30, -70, 140}),
    Quat(0, 0.6f, 0, 0.8f),
    Quat(0.5f, -1.5f, 2.0f, -0.25f),
};

TEST(QuatOpsTest, ProductMatchesGlmInEveryLane) {
  for (const Quat& a : kQuats)
    for (const Quat& b : kQuats) {
      const Quat want = a * b;
      const Quat got = QuatProduct(a, b);
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6f)
            << "lane " << i << " of (" << a.w << ", " << a.x << ", " << a.y << ", " << a.z << ") * (" << b.w << ", "
            << b.x << ", " << b.y << ", " << b.z << ")";
    }
}

TEST(QuatOpsTest, RotationMatchesGlmInEveryAxis) {
  const std::array<Vec3, 4> vs{Vec3(1, 0, 0), Vec3(0, -0.29f, 0), Vec3(-0.19f, 0.19f, 0), Vec3(0.3f, -2.5f, 7)};
  for (const Quat& q : kQuats)
    for (const Vec3& v : vs) {
      const Vec3 want = q * v;
      const Vec3 got = QuatRotate(q, v);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "axis " << i << " of (" << q.w << ", " << q.x << ", " << q.y << ", "
                                            << q.z << ") * (" << v.x << ", " << v.y << ", " << v.z << ")";
    }
}

}  // namespace
}  // namespace sky

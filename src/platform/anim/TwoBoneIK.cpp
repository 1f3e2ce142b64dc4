#include "platform/anim/TwoBoneIK.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/QuatOps.h"

namespace sky {
namespace {

// The shortest rotation taking direction u onto direction v, given |u| |v| as `norm`: the solver
// knows it from the bone lengths, which keeps a square root off its critical path.
inline Quat FromTo(const Vec3& u, const Vec3& v, float norm) {
  if (norm < 1e-12f) return kIdentity;
  const float real = norm + glm::dot(u, v);
  if (real < 1e-6f * norm) {
    // Opposite: a half turn about any axis perpendicular to u.
    Vec3 axis = glm::cross(Vec3(1, 0, 0), u);
    if (glm::dot(axis, axis) < 1e-8f * glm::dot(u, u)) axis = glm::cross(Vec3(0, 1, 0), u);
    axis = glm::normalize(axis);
    return Quat(0, axis.x, axis.y, axis.z);
  }
  const Vec3 c = glm::cross(u, v);
  return glm::normalize(Quat(real, c.x, c.y, c.z));
}

// v / |v|, or zero when v is (nearly) zero.
inline Vec3 Unit(const Vec3& v) {
  const float l2 = glm::dot(v, v);
  return l2 > 1e-18f ? v * (1.0f / std::sqrt(l2)) : Vec3(0);
}

// From a towards b by w, the short way, normalised: close enough to slerp for blending a goal
// rotation in, and much cheaper.
inline Quat Nlerp(const Quat& a, Quat b, float w) {
  if (glm::dot(a, b) < 0) b = -b;
  return glm::normalize(a * (1 - w) + b * w);
}

// The part of v perpendicular to the unit direction d.
Vec3 Perpendicular(const Vec3& v, const Vec3& d) { return v - d * glm::dot(v, d); }

}  // namespace

void SolveTwoBone(TwoBoneChain& chain, const TwoBoneGoal& goal) {
  if (goal.positionWeight > 0) {
    const float w = std::min(goal.positionWeight, 1.0f);
    const Vec3 target = chain.end + (goal.position - chain.end) * w;
    const float upper = chain.upperLength > 0 ? chain.upperLength : glm::length(chain.mid - chain.root);
    const float lower = chain.lowerLength > 0 ? chain.lowerLength : glm::length(chain.end - chain.mid);
    Vec3 toTarget = target - chain.root;
    float dist = glm::length(toTarget);
    Vec3 dir = dist > 1e-6f ? toTarget * (1.0f / dist) : Unit(chain.end - chain.root);
    if (glm::dot(dir, dir) < 0.5f) dir = Vec3(0, -1, 0);
    // Out of reach: straighten along the line to the target. Too close: fold as far as it goes.
    const float maxReach = (upper + lower) * 0.99999f;
    const float minReach = std::abs(upper - lower) * 1.00001f + 1e-6f;
    dist = std::clamp(dist, minReach, maxReach);

    // The bend plane: where the middle joint is now, pulled towards the hint by its weight.
    Vec3 bend = Unit(Perpendicular(chain.mid - chain.root, dir));
    if (goal.hintWeight > 0) {
      const Vec3 toHint = Unit(Perpendicular(goal.hint - chain.root, dir));
      if (glm::dot(toHint, toHint) > 0.5f) {
        if (goal.hintWeight >= 1 || glm::dot(bend, bend) < 0.5f) {
          bend = toHint;
        } else {
          const Vec3 n = Unit(bend * (1 - goal.hintWeight) + toHint * goal.hintWeight);
          bend = glm::dot(n, n) > 0.5f ? n : toHint;
        }
      }
    }
    if (glm::dot(bend, bend) < 0.5f) bend = Unit(Perpendicular(goal.defaultBend, dir));
    if (glm::dot(bend, bend) < 0.5f) bend = Unit(Perpendicular(Vec3(0, 0, 1), dir));
    if (glm::dot(bend, bend) < 0.5f) bend = Unit(Perpendicular(Vec3(1, 0, 0), dir));

    // Law of cosines: distance of the middle joint along dir, and its height off the line.
    const float along = (upper * upper - lower * lower + dist * dist) / (2 * dist);
    const float off = std::sqrt(std::max(upper * upper - along * along, 0.0f));
    const Vec3 newMid = chain.root + dir * along + bend * off;
    const Vec3 newEnd = chain.root + dir * dist;

    // Rotations keep lengths, so each bone is as long before the solve as after it.
    const Quat qRoot = FromTo(chain.mid - chain.root, newMid - chain.root, upper * upper);
    const Vec3 endAfterRoot = chain.root + QuatRotate(qRoot, chain.end - chain.root);
    const Quat qMid = FromTo(endAfterRoot - newMid, newEnd - newMid, lower * lower);
    // Products of unit quaternions stay unit to float precision; the inputs are fresh from FK
    // every frame, so no error builds up.
    const Quat qBoth = QuatProduct(qMid, qRoot);
    chain.rootRotation = QuatProduct(qRoot, chain.rootRotation);
    chain.midRotation = QuatProduct(qBoth, chain.midRotation);
    chain.endRotation = QuatProduct(qBoth, chain.endRotation);
    chain.mid = newMid;
    chain.end = newEnd;
  }
  if (goal.rotationWeight > 0)
    chain.endRotation = Nlerp(chain.endRotation, goal.rotation, std::min(goal.rotationWeight, 1.0f));
}

}  // namespace sky

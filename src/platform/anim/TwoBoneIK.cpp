#include "platform/anim/TwoBoneIK.h"

#include <algorithm>
#include <cmath>

namespace sky {
namespace {

// The shortest rotation taking direction u onto direction v (neither need be unit length).
Quat FromTo(const Vec3& u, const Vec3& v) {
  const float lu = glm::length(u), lv = glm::length(v);
  if (lu < 1e-9f || lv < 1e-9f) return kIdentity;
  const Vec3 a = u / lu, b = v / lv;
  const float d = glm::dot(a, b);
  if (d < -0.999999f) {
    // Opposite: any axis perpendicular to a does.
    Vec3 axis = glm::cross(Vec3(1, 0, 0), a);
    if (glm::dot(axis, axis) < 1e-8f) axis = glm::cross(Vec3(0, 1, 0), a);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  const Vec3 c = glm::cross(a, b);
  return glm::normalize(Quat(1.0f + d, c.x, c.y, c.z));
}

// The part of v perpendicular to the unit direction d.
Vec3 Perpendicular(const Vec3& v, const Vec3& d) { return v - d * glm::dot(v, d); }

}  // namespace

void SolveTwoBone(TwoBoneChain& chain, const TwoBoneGoal& goal) {
  if (goal.positionWeight > 0) {
    const float w = std::min(goal.positionWeight, 1.0f);
    const Vec3 target = chain.end + (goal.position - chain.end) * w;
    const float upper = glm::length(chain.mid - chain.root);
    const float lower = glm::length(chain.end - chain.mid);
    Vec3 toTarget = target - chain.root;
    float dist = glm::length(toTarget);
    Vec3 dir = dist > 1e-6f ? toTarget / dist : SafeNormalize(chain.end - chain.root);
    if (glm::dot(dir, dir) < 0.5f) dir = Vec3(0, -1, 0);
    // Out of reach: straighten along the line to the target. Too close: fold as far as it goes.
    const float maxReach = (upper + lower) * 0.99999f;
    const float minReach = std::abs(upper - lower) * 1.00001f + 1e-6f;
    dist = std::clamp(dist, minReach, maxReach);

    // The bend plane: where the middle joint is now, pulled towards the hint by its weight.
    Vec3 bend = SafeNormalize(Perpendicular(chain.mid - chain.root, dir));
    if (goal.hintWeight > 0) {
      const Vec3 toHint = SafeNormalize(Perpendicular(goal.hint - chain.root, dir));
      if (glm::dot(toHint, toHint) > 0.5f) {
        const float hw = std::min(goal.hintWeight, 1.0f);
        const Vec3 mixed = glm::dot(bend, bend) > 0.5f ? bend * (1 - hw) + toHint * hw : toHint;
        const Vec3 n = SafeNormalize(mixed);
        bend = glm::dot(n, n) > 0.5f ? n : toHint;
      }
    }
    if (glm::dot(bend, bend) < 0.5f) bend = SafeNormalize(Perpendicular(goal.defaultBend, dir));
    if (glm::dot(bend, bend) < 0.5f) bend = SafeNormalize(Perpendicular(Vec3(0, 0, 1), dir));
    if (glm::dot(bend, bend) < 0.5f) bend = SafeNormalize(Perpendicular(Vec3(1, 0, 0), dir));

    // Law of cosines: distance of the middle joint along dir, and its height off the line.
    const float along = (upper * upper - lower * lower + dist * dist) / (2 * dist);
    const float off = std::sqrt(std::max(upper * upper - along * along, 0.0f));
    const Vec3 newMid = chain.root + dir * along + bend * off;
    const Vec3 newEnd = chain.root + dir * dist;

    const Quat qRoot = FromTo(chain.mid - chain.root, newMid - chain.root);
    const Vec3 endAfterRoot = chain.root + qRoot * (chain.end - chain.root);
    const Quat qMid = FromTo(endAfterRoot - newMid, newEnd - newMid);
    chain.rootRotation = glm::normalize(qRoot * chain.rootRotation);
    chain.midRotation = glm::normalize(qMid * qRoot * chain.midRotation);
    chain.endRotation = glm::normalize(qMid * qRoot * chain.endRotation);
    chain.mid = newMid;
    chain.end = newEnd;
  }
  if (goal.rotationWeight > 0)
    chain.endRotation = glm::slerp(chain.endRotation, goal.rotation, std::min(goal.rotationWeight, 1.0f));
}

}  // namespace sky

#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sky {
namespace {

// q, or -q when that lies on the same hemisphere as `ref`, so blends take the short way.
inline Vec4 Aligned(const Quat& q, const Quat& ref) {
  const float d = q.w * ref.w + q.x * ref.x + q.y * ref.y + q.z * ref.z;
  return d < 0 ? Vec4(-q.x, -q.y, -q.z, -q.w) : Vec4(q.x, q.y, q.z, q.w);
}

}  // namespace

float AnimState::Fraction(float time) const {
  if (loop) {
    // Handles negative time as well: with length 2, 2.5 gives 0.25 and -0.5 gives 0.75. Adding 1
    // to a tiny negative can round to 1, hence the last test.
    float f = std::fmod(time, length) / length;
    if (f < 0) f += 1;
    return f >= 1 ? 0 : f;
  }
  return std::clamp(time / length, 0.0f, 1.0f);
}

void AnimState::Sample(float time, Pose& out) const {
  const int n = static_cast<int>(keys.size());
  if (n == 1) {
    out = keys[0];
    return;
  }
  const float u = Fraction(time);
  // Stays at the last key when u is past every key time. A loop then blends towards key 0, with
  // the segment ending at 1.
  int i = n - 1;
  for (int k = 1; k < n; ++k)
    if (u < keyTimes[k]) {
      i = k - 1;
      break;
    }
  if (!loop && i == n - 1) {
    out = keys[n - 1];
    return;
  }
  const float t0 = keyTimes[i];
  const float t1 = i + 1 < n ? keyTimes[i + 1] : 1.0f;
  const float s = t1 > t0 ? (u - t0) / (t1 - t0) : 0.0f;
  // Neighbours beyond the ends wrap in a loop, so -1 is the last key; a one-shot repeats its end
  // key.
  auto at = [&](int k) { return loop ? ((k % n) + n) % n : std::clamp(k, 0, n - 1); };
  const Pose& p0 = keys[at(i - 1)];
  const Pose& p1 = keys[at(i)];
  const Pose& p2 = keys[at(i + 1)];
  const Pose& p3 = keys[at(i + 2)];
  // Uniform Catmull-Rom: passes through every key with a continuous velocity, so a cycle of a
  // few keys moves without the stops that plain blending between keys shows.
  const float s2 = s * s, s3 = s2 * s;
  // The weights sum to 1: s = 0 gives p1 alone, s = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625.
  const float w0 = 0.5f * (-s + 2 * s2 - s3);
  const float w1 = 0.5f * (2 - 5 * s2 + 3 * s3);
  const float w2 = 0.5f * (s + 4 * s2 - 3 * s3);
  const float w3 = 0.5f * (-s2 + s3);
  for (int b = 0; b < kBoneCount; ++b) {
    const Quat& ref = p1.rotation[b];
    const Vec4 v = Aligned(p0.rotation[b], ref) * w0 + Vec4(ref.x, ref.y, ref.z, ref.w) * w1 +
                   Aligned(p2.rotation[b], ref) * w2 + Aligned(p3.rotation[b], ref) * w3;
    const float len2 = glm::dot(v, v);
    const float inv = len2 > 1e-12f ? 1.0f / std::sqrt(len2) : 0.0f;
    // If the weighted sum almost cancels out, p1's rotation is used instead of dividing by zero.
    out.rotation[b] = inv > 0 ? Quat(v.w * inv, v.x * inv, v.y * inv, v.z * inv) : ref;
  }
  out.pelvis = p0.pelvis * w0 + p1.pelvis * w1 + p2.pelvis * w2 + p3.pelvis * w3;
}

RootSample AnimState::RootAt(float time) const {
  if (!root) return {};
  return root(Fraction(time));
}

int AnimatorController::Find(std::string_view state) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

namespace AnimControllers {
namespace {

struct Entry {
  AnimatorController (*build)();
  AnimatorController set;
};

// Filled at registration, before any worker thread (the level report's) reads it.
std::vector<Entry>& Sets() {
  static std::vector<Entry> sets;
  return sets;
}

}  // namespace

void Register(AnimatorController (*build)()) {
  for (const Entry& e : Sets())
    if (e.build == build) return;
  Sets().push_back({build, build()});
}

const AnimatorController* Find(std::string_view name) {
  for (const Entry& e : Sets())
    if (e.set.name == name) return &e.set;
  return nullptr;
}

std::string Names() {
  std::string out;
  for (const Entry& e : Sets()) out += (out.empty() ? "" : ", ") + e.set.name;
  return out;
}

}  // namespace AnimControllers
}  // namespace sky

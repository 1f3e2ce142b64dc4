#pragma once
// Quaternion product and vector rotation for the rig's inner loops (forward kinematics, IK), in
// four-wide registers where the target has them: the poses of a crowd compose and apply several
// hundred rotations a frame. The rotation follows glm's formula term for term; the product agrees
// with glm's to float rounding (two of its four sums are added in another order).
#include <cstdint>

#include "platform/core/Math.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(GLM_FORCE_QUAT_DATA_WXYZ)
#error "QuatOps reads quaternions stored x, y, z, w"
#endif

namespace sky {

#if defined(__SSE2__)
namespace quat4 {
/// a * b on quaternions held x, y, z, w in the lanes.
inline __m128 Product(__m128 qa, __m128 qb) {
  // Lanes x, y, z, w of each term; the signs are applied by flipping sign bits.
  const __m128 flipYW = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  const __m128 flipZW = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, INT32_MIN, 0, 0));
  const __m128 flipXW = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, 0, INT32_MIN));
  __m128 r = _mm_mul_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(3, 3, 3, 3)), qb);
  // a.x (b.w, -b.z, b.y, -b.x)
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(0, 0, 0, 0)),
                               _mm_xor_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(0, 1, 2, 3)), flipYW)));
  // a.y (b.z, b.w, -b.x, -b.y)
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(1, 1, 1, 1)),
                               _mm_xor_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(1, 0, 3, 2)), flipZW)));
  // a.z (-b.y, b.x, b.w, -b.z)
  r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(qa, qa, _MM_SHUFFLE(2, 2, 2, 2)),
                               _mm_xor_ps(_mm_shuffle_ps(qb, qb, _MM_SHUFFLE(2, 3, 0, 1)), flipXW)));
  return r;
}

/// a x b on vectors in lanes x, y, z, as a.yzx b.zxy - a.zxy b.yzx; equal w lanes cancel.
inline __m128 Cross(__m128 a, __m128 b) {
  const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
}

/// q * v for a vector in lanes x, y, z with lane w zero (glm's formula, term for term); lane w
/// of the result is zero.
inline __m128 Rotate(__m128 q, __m128 v) {
  const __m128 uv = Cross(q, v);
  const __m128 uuv = Cross(q, uv);
  const __m128 w = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_ps(v, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(uv, w), uuv), _mm_set1_ps(2.0f)));
}

inline __m128 Load(const Quat& q) {
  static_assert(sizeof(Quat) == 4 * sizeof(float), "quaternions are four packed floats");
  return _mm_loadu_ps(&q.x);
}
inline __m128 Load(const Vec3& v) { return _mm_set_ps(0, v.z, v.y, v.x); }
inline void Store(__m128 r, Quat& q) { _mm_storeu_ps(&q.x, r); }
inline void Store(__m128 r, Vec3& v) {
  alignas(16) float out[4];
  _mm_store_ps(out, r);
  v = Vec3(out[0], out[1], out[2]);
}
}  // namespace quat4
#endif

/// a * b: the rotation b, then a.
inline Quat QuatProduct(const Quat& a, const Quat& b) {
#if defined(__SSE2__)
  Quat out;
  quat4::Store(quat4::Product(quat4::Load(a), quat4::Load(b)), out);
  return out;
#else
  return a * b;
#endif
}

/// q * v: v turned by the rotation q (glm's formula, term for term).
inline Vec3 QuatRotate(const Quat& q, const Vec3& v) {
#if defined(__SSE2__)
  Vec3 out;
  quat4::Store(quat4::Rotate(quat4::Load(q), quat4::Load(v)), out);
  return out;
#else
  return q * v;
#endif
}

}  // namespace sky

/*
 * Turns a node's position and rotation into view and projection matrices, and world points into
 * screen pixels. The lens adapts to the screen's aspect first: narrow screens widen the vertical
 * angle, landscape ones magnify about an anchor row. Screen points go through the same two
 * matrices, so they follow both adjustments.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/scene/Node.h"

namespace sky {

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  const Vec3 f = SafeNormalize(forward);
  if (f == Vec3(0)) return kIdentity;
  Vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-10f) r = glm::cross(Vec3(0, 0, 1), f);  // looking straight up or down
  // Reached when `up` and `f` both lie along z, where the cross product above is zero too and
  // could not be normalized.
  if (glm::dot(r, r) < 1e-10f) r = Vec3(1, 0, 0);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("_fieldOfView", &Camera::_fieldOfView, Range(1, 179))
      .Field("_nearClip", &Camera::_nearClip, Range(0.0001, 1000000))
      .Field("_farClip", &Camera::_farClip, Range(0.001, 10000000))
      .Field("_fitAspect", &Camera::_fitAspect, Range(0, 100))
      .Field("_landscapeZoom", &Camera::_landscapeZoom, Range(1, 4))
      .Field("_landscapeAnchor", &Camera::_landscapeAnchor, Range(-1, 1))
      // A far plane at or before the near one draws nothing.
      .Check(NotAbove("_nearClip", "_farClip", true));
}

float Camera::LandscapeZoomAt(float aspect) const {
  constexpr float kFull = 16.0f / 9.0f;
  // With _landscapeZoom 2, a 4:3 screen gives a ramp of 0.43 and so a zoom of 1.43.
  const float ramp = std::clamp((aspect - 1) / (kFull - 1), 0.0f, 1.0f);
  return 1 + (_landscapeZoom - 1) * ramp;
}

float Camera::FieldOfViewAt(float aspect) const {
  if (_fitAspect <= 0 || aspect <= 0 || aspect >= _fitAspect) return _fieldOfView;
  // Keeps tan(half angle) * aspect constant, which is the half width: 60 degrees fitted at 9:16
  // becomes about 71.6 at aspect 0.45.
  const float half = std::tan(glm::radians(_fieldOfView) / 2) * _fitAspect / aspect;
  return std::min(glm::degrees(2 * std::atan(half)), 170.0f);
}

Mat4 Camera::ViewMatrix(const Vec3& position, const Quat& rotation) {
  const Mat4 world = glm::translate(Mat4(1), position) * glm::mat4_cast(rotation);
  // The inverse leaves points ahead at +z; the flip, applied after it, moves them to the -z that
  // the projection expects.
  return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(world);
}

Mat4 Camera::ViewMatrix() const { return ViewMatrix(GetNode().Position(), GetNode().Rotation()); }

Mat4 Camera::ProjectionMatrix(float aspect) const {
  const float a = aspect > 0 ? aspect : 1.0f;
  const float zoom = LandscapeZoomAt(a);
  if (zoom == 1) return glm::perspective(glm::radians(FieldOfViewAt(aspect)), a, _nearClip, _farClip);
  // The view's half height (as a tangent) shrinks by the zoom; its middle moves towards the
  // anchor row so that row keeps its place on the screen.
  const float full = std::tan(glm::radians(FieldOfViewAt(a)) / 2);
  const float half = full / zoom;
  // With zoom 2 and anchor -1, middle is -full / 2, so the view spans -full to 0 and its bottom
  // edge stays put.
  const float middle = _landscapeAnchor * (full - half);
  const float n = _nearClip;
  return glm::frustum(-a * half * n, a * half * n, (middle - half) * n, (middle + half) * n, n, _farClip);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world, const Vec2& screen) const {
  const Vec4 view = ViewMatrix() * Vec4(world, 1);
  const Vec4 clip = ProjectionMatrix(screen.x / screen.y) * view;
  // w is zero for a point level with the camera, and negative behind it, which mirrors x and y;
  // check the returned z first.
  const Vec2 ndc = Vec2(clip) / (clip.w != 0 ? clip.w : 1.0f);
  return {(ndc.x * 0.5f + 0.5f) * screen.x, (ndc.y * 0.5f + 0.5f) * screen.y, -view.z};
}

}  // namespace sky

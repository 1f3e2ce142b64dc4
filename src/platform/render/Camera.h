#pragma once
// The main camera: a perspective view from its node, looking along the node's forward axis (+z)
// with +y up. The view matrix flips z, so nothing else needs to know about handedness.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

/// The rotation whose forward axis (+z) points along `forward`, with its up axis as close to
/// `up` as possible. Identity for a zero `forward`.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

class Camera : public Component {
 public:
  static void Describe(TypeBuilder<Camera>& t);

  /// Vertical field of view in degrees, at screens as wide as the fit aspect or wider.
  float FieldOfView() const { return _fieldOfView; }
  /// Width over height below which the view keeps its width instead of its height: a screen
  /// narrower than this (a tall phone, a thin window) sees more above and below, never less
  /// to the sides. 0: the vertical field of view holds at every aspect.
  float FitAspect() const { return _fitAspect; }
  void SetFitAspect(float aspect) { _fitAspect = aspect; }
  /// The vertical field of view, in degrees, at `aspect`.
  float FieldOfViewAt(float aspect) const;
  /// How much a landscape screen magnifies the view: 1 up to a square screen, rising to
  /// `_landscapeZoom` at 16:9 and holding wider. The row `_landscapeAnchor` of the view (-1 its
  /// bottom, 1 its top) stays where it is, so what is framed low (a chain hanging under the
  /// camera's aim) stays in view while it grows. A short screen would otherwise show it small.
  float LandscapeZoomAt(float aspect) const;
  void SetLandscapeZoom(float zoom, float anchor) {
    _landscapeZoom = zoom;
    _landscapeAnchor = anchor;
  }
  void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
  float NearClip() const { return _nearClip; }
  float FarClip() const { return _farClip; }

  /// World to view space of a camera at `position` with `rotation` (GL view space: -z ahead).
  static Mat4 ViewMatrix(const Vec3& position, const Quat& rotation);
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  /// Screen pixels of a world point ((0, 0) at the bottom left) and, in z, its distance ahead
  /// of the camera (negative behind it).
  Vec3 WorldToScreenPoint(const Vec3& world, const Vec2& screenSize) const;

 private:
  float _fieldOfView = 60;
  float _fitAspect = 9.0f / 16.0f;
  float _landscapeZoom = 1;
  float _landscapeAnchor = 0;
  float _nearClip = 0.3f;
  float _farClip = 500;
};

}  // namespace sky

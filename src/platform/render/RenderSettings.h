#pragma once
// The look of the world around the objects: a vertical sky gradient behind everything, linear
// distance fog that fades far objects into the fog colour, and soft contact shadows under
// figures and shadow-casting meshes. One per scene; without one the defaults below apply.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class RenderSettings : public Component {
 public:
  static void Describe(TypeBuilder<RenderSettings>& t);

  const Color& SkyTop() const { return _skyTop; }
  const Color& SkyHorizon() const { return _skyHorizon; }
  const Color& SkyBottom() const { return _skyBottom; }
  const Color& FogColor() const { return _fogColor; }
  /// Distances from the camera, in world units, where fog begins and where it hides everything.
  float FogStart() const { return _fogStart; }
  float FogEnd() const { return _fogEnd; }
  void SetFog(const Color& color, float start, float end) {
    _fogColor = color;
    _fogStart = start;
    _fogEnd = end;
  }
  /// Opacity of a contact shadow where its caster touches the surface (0 turns shadows off); it
  /// fades out as the caster rises to ShadowReach() world units above the surface.
  float ShadowStrength() const { return _shadowStrength; }
  float ShadowReach() const { return _shadowReach; }
  void SetShadows(float strength, float reach) {
    _shadowStrength = strength;
    _shadowReach = reach;
  }
  void SetSky(const Color& top, const Color& horizon, const Color& bottom) {
    _skyTop = top;
    _skyHorizon = horizon;
    _skyBottom = bottom;
  }

 private:
  Color _skyTop{0.33f, 0.62f, 0.95f, 1};
  Color _skyHorizon{0.8f, 0.91f, 1.0f, 1};
  Color _skyBottom{0.6f, 0.72f, 0.86f, 1};
  Color _fogColor{0.8f, 0.91f, 1.0f, 1};
  float _fogStart = 40;
  float _fogEnd = 160;
  float _shadowStrength = 0.45f;
  float _shadowReach = 3.5f;
};

}  // namespace sky

#pragma once
// The directional light: it shines along its node's forward axis (+z), with a hemisphere ambient
// term (sky colour from above, ground colour from below) so shadowed faces stay readable.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class Light : public Component {
 public:
  static void Describe(TypeBuilder<Light>& t);

  /// Unit direction the light travels in, in the world.
  Vec3 Direction() const;
  const Color& GetColor() const { return _color; }
  void SetColor(const Color& c) { _color = c; }
  float Intensity() const { return _intensity; }
  void SetIntensity(float i) { _intensity = i; }
  const Color& AmbientSky() const { return _ambientSky; }
  const Color& AmbientGround() const { return _ambientGround; }

 private:
  Color _color{1.0f, 0.96f, 0.9f, 1};
  float _intensity = 0.8f;
  Color _ambientSky{0.62f, 0.68f, 0.78f, 1};
  Color _ambientGround{0.42f, 0.4f, 0.42f, 1};
};

}  // namespace sky

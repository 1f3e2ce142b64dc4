#pragma once
// On the main camera: every late step it moves the camera node and lens to the live virtual
// camera of highest priority (the most recently activated on a tie), blending over `_defaultBlend`
// seconds of game time when the choice changes. With no live shot it leaves the camera alone, so
// other code may move it.
#include "platform/render/VirtualCamera.h"

namespace sky {

class CameraBrain : public Component {
 public:
  static void Describe(TypeBuilder<CameraBrain>& t);
  void LateUpdate() override;

  /// The shot shown now, or nullptr.
  VirtualCamera* LiveCamera() const { return _live.Get(); }
  bool IsBlending() const { return _blending; }

 private:
  void Apply(const CameraState& s);
  CameraState Current() const;

  float _defaultBlend = 0.5f;

  Ref<VirtualCamera> _live;
  CameraRegistry* _registry = nullptr;  // the engine's, found once (a lookup by type name)
  bool _showing = false;                // a shot was applied in the previous late step
  bool _blending = false;
  float _blendElapsed = 0;
  CameraState _blendFrom;
};

}  // namespace sky

/*
 * Each late step asks the registry for the best shot and writes that shot's state, or a mix on the
 * way to it, to the node and its Camera. A change of shot records the camera's present state as
 * the start of the blend, so a blend cut short by another shot carries on without a jump.
 */
#include "platform/render/CameraBrain.h"

#include <algorithm>

#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"

namespace sky {

void CameraBrain::Describe(TypeBuilder<CameraBrain>& t) {
  t.Field("_defaultBlend", &CameraBrain::_defaultBlend, Range(0, 60));
}

CameraState CameraBrain::Current() const {
  CameraState s;
  s.position = GetNode().Position();
  s.rotation = GetNode().Rotation();
  if (const Camera* cam = GetNode().GetComponent<Camera>()) s.fieldOfView = cam->FieldOfView();
  return s;
}

void CameraBrain::Apply(const CameraState& s) {
  GetNode().SetPositionAndRotation(s.position, s.rotation);
  if (Camera* cam = GetNode().GetComponent<Camera>()) cam->SetFieldOfView(s.fieldOfView);
}

void CameraBrain::LateUpdate() {
  Engine& engine = GetEngine();
  if (!_registry) _registry = &engine.Get<CameraRegistry>();
  VirtualCamera* best = _registry->Best();
  if (!best) {
    _live.Reset();
    // With `_showing` cleared, the next shot cuts in instead of blending from wherever other code
    // left the camera.
    _showing = _blending = false;
    return;
  }
  if (best != _live.Get()) {
    // Coming from another shot (even one destroyed since) blends from where the camera is now;
    // coming from no shot at all cuts.
    _blending = _showing && _defaultBlend > 0;
    _blendFrom = Current();
    _blendElapsed = 0;
    _live = Ref<VirtualCamera>(best);
    engine.trace.Emit("camera", {{"live", best->GetNode().Path()}, {"blend", _blending}});
  }
  // Read anew each step, so a blend follows a shot that is itself moving.
  const CameraState target = best->State();
  if (!_blending) {
    Apply(target);
  } else {
    _blendElapsed += engine.time.DeltaTime();
    // With a 0.5 second blend, 0.125 seconds elapsed gives t = 0.25 and s = 0.156.
    const float t = std::clamp(_blendElapsed / _defaultBlend, 0.0f, 1.0f);
    const float s = t * t * (3 - 2 * t);  // ease in and out
    CameraState mixed;
    mixed.position = glm::mix(_blendFrom.position, target.position, s);
    mixed.rotation = glm::slerp(_blendFrom.rotation, target.rotation, s);
    mixed.fieldOfView = glm::mix(_blendFrom.fieldOfView, target.fieldOfView, s);
    Apply(mixed);
    if (t >= 1) _blending = false;
  }
  _showing = true;
}

}  // namespace sky

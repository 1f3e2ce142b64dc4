/*
 * Works out the pose of a camera shot and picks which shot to show. A shot joins the registry on
 * waking and draws a serial from its counter when it is seen to go live; Best compares priority
 * first, then serial. State settles position, then rotation, then the CameraOffset shift, as each
 * step uses the one before.
 */
#include "platform/render/VirtualCamera.h"

#include <cmath>

#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"

namespace sky {

void VirtualCamera::Describe(TypeBuilder<VirtualCamera>& t) {
  t.Field("_priority", &VirtualCamera::_priority, Range(-1000, 1000))
      .Field("_active", &VirtualCamera::_active)
      .Field("_follow", &VirtualCamera::_follow)
      .Field("_lookAt", &VirtualCamera::_lookAt)
      .Field("_fieldOfView", &VirtualCamera::_fieldOfView, Range(1, 179))
      .Field("_followOffset", &VirtualCamera::_followOffset)
      .Field("_followSpace", &VirtualCamera::_followSpace);
}

void VirtualCamera::Awake() {
  CameraRegistry& registry = GetEngine().Get<CameraRegistry>();
  registry.Add(*this);
  if (IsLive()) Stamp();
}

void VirtualCamera::Stamp() {
  _serial = GetEngine().Get<CameraRegistry>().NextSerial();
  _wasLive = true;
}

void VirtualCamera::SetActive(bool active) {
  const bool was = IsLive();
  _active = active;
  // Best alone would miss a shot switched off and on between two of its calls, as _wasLive would
  // still be true.
  if (!was && IsLive()) Stamp();
}

CameraState VirtualCamera::State(float alpha) const {
  const auto pose = [alpha](const Node& n, Vec3& p, Quat& q) { n.InterpolatedWorldPose(alpha, p, q); };
  CameraState s;
  s.fieldOfView = _fieldOfView;
  Vec3 selfPosition;
  Quat selfRotation;
  pose(GetNode(), selfPosition, selfRotation);
  if (Node* target = _follow.Get()) {
    Vec3 targetPosition;
    Quat targetRotation;
    pose(*target, targetPosition, targetRotation);
    Vec3 offset = _followOffset;
    if (_followSpace == FollowSpace::TargetHeading) {
      // Only the turn about y is kept, so a pitching target does not tilt the offset. A target
      // facing +x gives 90 degrees, turning an offset of (0, 2, -5) into (-5, 2, 0), still behind
      // it.
      const Vec3 f = targetRotation * Vec3(0, 0, 1);
      const float heading = glm::degrees(std::atan2(f.x, f.z));
      offset = AngleAxis(heading, Vec3(0, 1, 0)) * offset;
    }
    s.position = targetPosition + offset;
  } else {
    s.position = selfPosition;
  }
  if (Node* aim = _lookAt.Get()) {
    Vec3 aimPosition;
    Quat aimRotation;
    pose(*aim, aimPosition, aimRotation);
    const Vec3 dir = aimPosition - s.position;
    // Closer than about 0.00001 units there is no usable direction, so the node's own rotation
    // stands.
    s.rotation = glm::dot(dir, dir) > 1e-10f ? LookRotation(dir) : selfRotation;
  } else {
    s.rotation = selfRotation;
  }
  if (const auto* extension = GetNode().GetComponent<CameraOffset>(); extension && extension->Enabled())
    s.position += s.rotation * extension->Offset();
  return s;
}

void CameraOffset::Describe(TypeBuilder<CameraOffset>& t) { t.Field("_offset", &CameraOffset::_offset); }

VirtualCamera* CameraRegistry::Best() {
  VirtualCamera* best = nullptr;
  std::erase_if(_cameras, [](const Ref<VirtualCamera>& c) { return !c; });
  for (const Ref<VirtualCamera>& ref : _cameras) {
    VirtualCamera* c = ref.Get();
    const bool live = c->IsLive();
    if (live && !c->_wasLive) c->Stamp();
    c->_wasLive = live;
    if (!live) continue;
    if (!best || c->_priority > best->_priority || (c->_priority == best->_priority && c->_serial > best->_serial))
      best = c;
  }
  return best;
}

}  // namespace sky

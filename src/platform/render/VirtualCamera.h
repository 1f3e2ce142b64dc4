#pragma once
// A camera shot: where the main camera should be, where it should look and how wide. The camera
// brain on the main camera shows the live shot of highest priority. A shot is live while its
// `_active` flag is set, it is enabled and its node is active in the hierarchy.
#include <cstdint>
#include <utility>

#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"

namespace sky {

/// A pose and lens of the main camera.
struct CameraState {
  Vec3 position{0};
  Quat rotation = kIdentity;
  float fieldOfView = 60;
};

/// How the follow offset is read: in world axes, or turned with the follow target's heading.
enum class FollowSpace { World, TargetHeading };

class VirtualCamera : public Component {
 public:
  static void Describe(TypeBuilder<VirtualCamera>& t);
  void Awake() override;

  int Priority() const { return _priority; }
  void SetPriority(int p) { _priority = p; }
  bool Active() const { return _active; }
  /// Switches the shot on or off; a shot switched on wins ties of priority with older ones.
  void SetActive(bool active);
  bool IsLive() const { return _active && IsActiveAndEnabled(); }

  const Ref<Node>& Follow() const { return _follow; }
  void SetFollow(Ref<Node> n) { _follow = std::move(n); }
  const Ref<Node>& LookAt() const { return _lookAt; }
  void SetLookAt(Ref<Node> n) { _lookAt = std::move(n); }
  float FieldOfView() const { return _fieldOfView; }
  void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
  const Vec3& FollowOffset() const { return _followOffset; }
  void SetFollowOffset(const Vec3& o) { _followOffset = o; }

  /// The shot as of now: at the follow target plus the follow offset (or at its own node without
  /// a target), turned towards the look-at target (or as its node is turned without one), then
  /// moved by a CameraOffset on its node in its own axes.
  /// With `alpha` below 1, from its nodes' and targets' poses as drawn between the last two steps.
  CameraState State(float alpha = 1) const;
  /// Order in which shots went live; larger is more recent.
  std::uint64_t ActivationSerial() const { return _serial; }

 private:
  friend class CameraRegistry;
  void Stamp();

  int _priority = 10;
  bool _active = true;
  Ref<Node> _follow;
  Ref<Node> _lookAt;
  float _fieldOfView = 60;
  Vec3 _followOffset{0};
  FollowSpace _followSpace = FollowSpace::World;

  std::uint64_t _serial = 0;
  bool _wasLive = false;
};

/// Extension of a shot on the same node: shifts the camera by `_offset` in the shot's own axes
/// (x right, y up, z ahead). The offset may change every frame.
class CameraOffset : public Component {
 public:
  static void Describe(TypeBuilder<CameraOffset>& t);
  const Vec3& Offset() const { return _offset; }
  void SetOffset(const Vec3& o) { _offset = o; }

 private:
  Vec3 _offset{0};
};

/// The engine's virtual cameras, in the order they woke, and the clock of their activations.
class CameraRegistry : public Service {
 public:
  explicit CameraRegistry(Engine&) {}
  void Add(VirtualCamera& camera) { _cameras.emplace_back(camera); }
  std::uint64_t NextSerial() { return ++_serial; }
  /// The live shot of highest priority, the most recently activated on a tie; nullptr if none.
  /// Notices shots that went live through their node since the last call.
  VirtualCamera* Best();

 private:
  std::vector<Ref<VirtualCamera>> _cameras;
  std::uint64_t _serial = 0;
};

}  // namespace sky

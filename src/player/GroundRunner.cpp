#include "player/GroundRunner.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/scene/Engine.h"
#include "player/SegmentEnds.h"

namespace sky {

void GroundRunner::Describe(TypeBuilder<GroundRunner>& t) {
  // A runner that cannot move never reaches the end of the rooftops.
  t.Field("_runSpeed", &GroundRunner::_runSpeed, Range(0.01, 1000))
      .Field("_jumpSpeed", &GroundRunner::_jumpSpeed, Range(0, 1000))
      .Field("_fallSpeed", &GroundRunner::_fallSpeed, Range(0, 1000))
      .Operation("Stop", &GroundRunner::Stop);
}

void GroundRunner::StartRunning(PlayerGroup& playerGroup, const std::vector<Ref<BuildingObject>>& buildings,
                                std::function<void()> onEnd) {
  // Two routines would otherwise place the same group in turn each frame.
  Stop();
  _cor = StartRoutine(Running(Ref<PlayerGroup>(playerGroup), buildings, std::move(onEnd)));
}

void GroundRunner::Stop() {
  if (_cor) StopRoutine(_cor);
}

bool GroundRunner::IsRunning() const { return _cor && GetEngine().routines.IsRunning(_cor); }

// The parameters are taken by value because the coroutine outlives the call; references to the
// caller's list or callback could dangle after the first suspension.
Routine GroundRunner::Running(Ref<PlayerGroup> group, std::vector<Ref<BuildingObject>> buildings,
                              std::function<void()> onEnd) {
  const Time& clock = GetEngine().time;
  Trace& trace = GetEngine().trace;
  const int N = static_cast<int>(buildings.size());
  Vec3 a{0}, b{0};
  // Reads the markers of segment i into a and b.
  const auto ends = [&](int i) { return SegmentEnds(buildings, i, "GroundRunner", "rooftop", a, b); };

  // First step, in the frame of the call.
  float time = 0;
  int buildingIdx = 0;
  float fallSpeed = 0;
  MoveType type_ = MoveType::Fall;
  Vec3 startPos = group->GetNode().Position();
  float timeToNext = 0;
  if (N > 0) {
    if (!ends(0)) co_return;
    timeToNext = HorizontalLength(b - startPos);
    startPos = b + timeToNext * SegmentDirection(b, a);
  } else {
    Log::Warning("GroundRunner: a run with no rooftop segments ends at once");
  }
  int humCnt = group->Count();
  _isTakingOn = false;
  group->PlayFallMotion();
  _speed = _jumpSpeed;
  fallSpeed = kJumpFallSpeed;
  if (trace.Enabled()) trace.Emit("runner", {{"event", "jump"}, {"segments", N}, {"humans", humCnt}});

  for (bool first = true;; first = false) {
    // Looked up again on each pass, as the group can be destroyed while the routine is suspended.
    PlayerGroup* g = group.Get();
    if (!g) {
      Log::Error("GroundRunner: the group is gone; the run stops");
      co_return;
    }
    Node& node = g->GetNode();
    const float dt = clock.DeltaTime();
    if (!first) {
      // No game time passed (time scale 0): the tower stays exactly where it is.
      if (dt <= 0) {
        co_await NextFrame();
        continue;
      }
      // Leg change.
      if (time >= timeToNext) {
        time = 0;
        // The index still names the finished leg here, so a and b are its markers when the
        // starting fall speed is taken from its slope.
        if (!ends(buildingIdx)) co_return;
        fallSpeed = SegmentDirection(a, b).y * dt * _fallSpeed;
        buildingIdx += 1;
        if (buildingIdx < N) {
          const Vec3 prevEnd = b;
          if (!ends(buildingIdx)) co_return;
          timeToNext = HorizontalLength(b - prevEnd);
          startPos = b + timeToNext * SegmentDirection(b, a);
          // Only a group above the start of the next roof begins a fall; otherwise the current
          // move type carries over.
          if (node.Position().y > a.y) {
            g->PlayFallMotion();
            type_ = MoveType::Fall;
          }
        }
        if (trace.Enabled())
          trace.Emit("runner", {{"event", "leg"}, {"buildingIdx", buildingIdx}, {"fallSpeed", fallSpeed}});
      }
      // Loss check: a tower that lost humans falls until its new bottom reaches the roof.
      if (g->Count() < humCnt) {
        g->PlayFallMotion();
        type_ = MoveType::Fall;
        // Lowering the stored count makes one loss start one fall, not a new one every frame.
        humCnt = g->Count();
        if (trace.Enabled()) trace.Emit("runner", {{"event", "loss"}, {"humans", humCnt}});
      }
    }

    // Frame step.
    if (buildingIdx >= N) {
      _state = {time, buildingIdx, fallSpeed, MoveType::Stop, timeToNext, humCnt};
      if (trace.Enabled()) trace.Emit("runner", {{"event", "end"}});
      if (onEnd) onEnd();
      co_return;
    }
    if (!ends(buildingIdx)) co_return;
    // Despite its name, time holds distance: at speed 4 a frame of 0.02 s adds 0.08, so a leg of
    // length 8 takes 2 s.
    time += dt * _speed;
    // A leg with no horizontal length is complete at once: the tower heads straight for its end.
    const float k = timeToNext > 0 ? std::clamp(time / timeToNext, 0.0f, 1.0f) : 1.0f;
    const float Py = startPos.y + (b.y - startPos.y) * k;
    const float Pz = startPos.z + (b.z - startPos.z) * k;
    const float x = node.Position().x;
    // Remembered before the fall branch, which may switch to Run and has then already placed the
    // bottom for this frame.
    const bool wasRunning = type_ == MoveType::Run;
    if (type_ == MoveType::Fall) {
      const float y = g->GetBottomPosition().y + fallSpeed * dt;
      // With the roof line at 3, a bottom at 3.004 or anywhere lower lands and is set to exactly
      // 3.
      if (y <= Py + kLandTolerance) {
        type_ = MoveType::Run;
        g->SetBottomPosition({x, Py, Pz});
        g->PlayRunMotion();
        fallSpeed = 0;
        // The jump speed serves only the opening jump; later falls keep the running speed.
        _speed = _runSpeed;
        _isTakingOn = false;
        if (trace.Enabled()) trace.Emit("runner", {{"event", "land"}, {"buildingIdx", buildingIdx}, {"y", Py}});
      } else {
        // Close above the roof while coming down: the bottom human reaches for the landing.
        if (!_isTakingOn && fallSpeed < 0 && y - Py <= -fallSpeed * kTakeOnLead) {
          _isTakingOn = true;
          g->PlayTakeOnMotion();
        }
        // Gravity is added after y was worked out, so it acts from the next frame: 0.02 s takes -1
        // to -1.196.
        fallSpeed += dt * _fallA;
        g->SetBottomPosition({x, y, Pz});
      }
    }
    if (type_ == MoveType::Run && wasRunning) g->SetBottomPosition({x, Py, Pz});
    _state = {time, buildingIdx, fallSpeed, type_, timeToNext, humCnt};
    co_await NextFrame();
  }
}

}  // namespace sky

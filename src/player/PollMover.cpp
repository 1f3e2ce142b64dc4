/*
 * Moves a pole's Body along a list of segments in a coroutine that takes one step per frame.
 * StartRunning checks the Body, stops the earlier run and starts Running, which switches between
 * falling and running and moves to the next leg when the covered distance reaches the leg's
 * length. Markers are read again at each step, and the run ends early if a marker, the pole or its
 * Body is gone. Each completed step is copied to _state.
 */
#include "player/PollMover.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/scene/Engine.h"
#include "player/SegmentEnds.h"

namespace sky {

void PollMover::Describe(TypeBuilder<PollMover>& t) {
  // A pole that cannot move never reaches the end of its rails: the level could never end.
  t.Field("_speedDefault", &PollMover::_speedDefault, Range(0.01, 1000))
      .Field("_fallSpeed", &PollMover::_fallSpeed, Range(0, 1000))
      .Operation("Stop", &PollMover::Stop)
      .Operation("ResetSpeed", &PollMover::ResetSpeed);
}

// Replaces any speed set before Start.
void PollMover::Start() { _speed = _speedDefault; }

void PollMover::StartRunning(Poll& poll, const std::vector<Ref<RailsObject>>& rails, std::function<void()> onEnd) {
  // Running uses the Body unchecked in its first lines. A refused call returns before Stop, so a
  // run already going continues.
  if (!poll.GetBody()) {
    Log::Error("PollMover: pole \"" + poll.GetNode().Path() + "\" has no Body; nothing runs");
    return;
  }
  Stop();
  _cor = StartRoutine(Running(Ref<Poll>(poll), rails, std::move(onEnd)));
}

void PollMover::Stop() {
  if (_cor) StopRoutine(_cor);
}

bool PollMover::IsRunning() const { return _cor && GetEngine().routines.IsRunning(_cor); }

// The parameters are taken by value because the coroutine outlives the call that starts it.
Routine PollMover::Running(Ref<Poll> poll, std::vector<Ref<RailsObject>> rails, std::function<void()> onEnd) {
  const Time& clock = GetEngine().time;
  Trace& trace = GetEngine().trace;
  const int N = static_cast<int>(rails.size());
  Vec3 a{0}, b{0};
  // Reads the markers of segment i into a and b.
  const auto ends = [&](int i) { return SegmentEnds(rails, i, "PollMover", "rail", a, b); };

  // First step, in the frame of the call.
  float time = 0;
  int railIdx = 0;
  float fallSpeed = 0;
  MoveType type_ = MoveType::Fall;
  Vec3 startPos = poll->GetBody()->Position();
  float timeToNext = 0;
  if (N > 0) {
    if (!ends(0)) co_return;
    // The first leg is measured from where the pole is now, not from the segment's start marker.
    timeToNext = HorizontalLength(b - startPos);
  } else {
    Log::Warning("PollMover: a run with no rail segments ends at once");
  }
  if (trace.Enabled()) trace.Emit("pole", {{"event", "start"}, {"node", poll->GetNode().Path()}, {"segments", N}});

  for (bool first = true;; first = false) {
    Node* body = poll ? poll->GetBody() : nullptr;
    if (!body) {
      Log::Error("PollMover: the pole or its Body is gone; the run stops");
      co_return;
    }
    const float dt = clock.DeltaTime();
    if (!first) {
      // No game time passed (time scale 0): the pole stays exactly where it is, mid-leg or not.
      if (dt <= 0) {
        co_await NextFrame();
        continue;
      }
      // Leg change.
      if (time >= timeToNext) {
        time = 0;
        if (!ends(railIdx)) co_return;
        // Uses the leg just finished, so it must come before railIdx moves on. A downward
        // direction of -0.6 with dt 0.02 and _fallSpeed 1 gives -0.012.
        fallSpeed = SegmentDirection(a, b).y * dt * _fallSpeed;
        railIdx += 1;
        if (railIdx < N) {
          const Vec3 prevEnd = b;
          if (!ends(railIdx)) co_return;
          // The leg includes the gap between segments. On a flat, straight line with the last end
          // at 10 and the new markers at 12 and 20, the length is 10 and startPos is 10, so the
          // pole does not jump.
          timeToNext = HorizontalLength(b - prevEnd);
          startPos = b + timeToNext * SegmentDirection(b, a);
          if (body->Position().y > a.y) type_ = MoveType::Fall;
        }
        poll->Stop();
        if (trace.Enabled()) trace.Emit("pole", {{"event", "leg"}, {"railIdx", railIdx}, {"fallSpeed", fallSpeed}});
      }
    }

    // Frame step.
    if (railIdx >= N) {
      // Written before onEnd, so the callback already finds the state at Stop.
      _state = {time, railIdx, fallSpeed, MoveType::Stop, timeToNext};
      if (trace.Enabled()) trace.Emit("pole", {{"event", "end"}, {"node", poll->GetNode().Path()}});
      if (onEnd) onEnd();
      co_return;
    }
    if (!ends(railIdx)) co_return;
    // Despite their names, `time` and `timeToNext` are distances. At speed 12 and dt 0.05 the pole
    // gains 0.6, which is a tenth of a leg of length 6.
    time += dt * _speed;
    // A leg with no horizontal length is complete at once: the pole heads straight for its end.
    const float k = timeToNext > 0 ? std::clamp(time / timeToNext, 0.0f, 1.0f) : 1.0f;
    const Vec3 P = startPos + (b - startPos) * k;
    // Read before the fall step, so the slide effects start in the frame after landing, not in the
    // landing frame itself.
    const bool wasRunning = type_ == MoveType::Run;
    if (type_ == MoveType::Fall) {
      const Vec3 here = body->Position();
      const float y = here.y + fallSpeed * dt;
      if (y <= P.y) {
        type_ = MoveType::Run;
        // Snaps to the line, so a fast fall cannot end below it.
        body->SetPosition(P);
        fallSpeed = 0;
        if (trace.Enabled()) trace.Emit("pole", {{"event", "land"}, {"railIdx", railIdx}, {"y", P.y}});
      } else {
        fallSpeed += dt * _fallA;
        body->SetPosition({P.x, y, P.z});
      }
    }
    if (type_ == MoveType::Run && wasRunning) {
      body->SetPosition(P);
      poll->Play();
    }
    _state = {time, railIdx, fallSpeed, type_, timeToNext};
    co_await NextFrame();
  }
}

}  // namespace sky

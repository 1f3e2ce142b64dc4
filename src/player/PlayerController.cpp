/*
 * Turns horizontal touch drags into sideways movement of the player group and matching left, right
 * or idle motions. Start subscribes the three touch handlers, which share the last touch x and the
 * current move state: a touch start sets the reference, each move steers by the distance since
 * then, and the end returns the group to idle. Lock makes all three handlers return early until
 * control is given back, as Reset does.
 */
#include "player/PlayerController.h"

#include <algorithm>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/scene/Engine.h"

namespace sky {

void PlayerController::Describe(TypeBuilder<PlayerController>& t) {
  t.Field("_dragHandler", &PlayerController::_dragHandler)
      .Field("_playerGroup", &PlayerController::_playerGroup)
      .Field("_startX", &PlayerController::_startX, Range(-1000, 1000))
      .Field("_maxX", &PlayerController::_maxX, Range(-1000, 1000))
      .Field("_minX", &PlayerController::_minX, Range(-1000, 1000))
      .Field("_MoveState", &PlayerController::_MoveState)
      .Field("IsCanControl", &PlayerController::IsCanControl)
      .Check(NotAbove("_minX", "_maxX"))
      .Operation("Reset", &PlayerController::Reset)
      .Operation("Lock", &PlayerController::Lock);
}

void PlayerController::Start() {
  DragHandler* drag = _dragHandler.Get();
  if (!drag) {
    Log::Error("PlayerController \"" + GetNode().Path() + "\": _dragHandler is not set; steering is off");
    return;
  }
  if (_minX > _maxX)
    Log::Error("PlayerController \"" + GetNode().Path() + "\": _minX (" + std::to_string(_minX) + ") is above _maxX (" +
               std::to_string(_maxX) + "); steering keeps the group between them");
  // Tied to this component, not its node: the handlers reach into it, and it can be destroyed alone.
  drag->OnTouchStart().Subscribe([this](const Vec3& p) { OnDown(p); }).AddTo(*this);
  drag->OnTouchMove().Subscribe([this](const Vec3& p) { OnDrag(p); }).AddTo(*this);
  drag->OnTouchEnd().Subscribe([this](const Vec3& p) { OnUp(p); }).AddTo(*this);
}

void PlayerController::OnDown(const Vec3& p) {
  if (!IsCanControl) return;
  _startX = p.x;
  _MoveState = MoveState::Idle;
}

// Motions start only when the direction changes, so a long drag one way does not restart its
// motion at every move event.
void PlayerController::OnDrag(const Vec3& p) {
  if (!IsCanControl) return;
  PlayerGroup* group = _playerGroup.Get();
  if (!group) return;
  const float dx = p.x - _startX;
  if (dx < 0) {
    if (_MoveState != MoveState::MoveLeft) {
      group->PlayMoveLeftMotion();
      _MoveState = MoveState::MoveLeft;
    }
  } else if (_MoveState != MoveState::MoveRight) {
    group->PlayMoveRightMotion();
    _MoveState = MoveState::MoveRight;
  }
  const float width = GetEngine().screenSize.x;
  Node& node = group->GetNode();
  Vec3 pos = node.Position();
  // Reversed bounds in the data would make the clamp undefined; steer between them instead.
  const float lo = std::min(_minX, _maxX);
  // A drag across a third of the screen covers the whole range. With bounds -2 and 2, a width of
  // 900 and dx of 75, the group moves 4 * 75 / 300 = 1 unit, then is clamped.
  const float hi = std::max(_minX, _maxX);
  // A zero-width screen (a minimised window) gives no scale for the drag.
  if (width > 0) pos.x = std::clamp(pos.x + (hi - lo) * dx / (width / 3), lo, hi);
  node.SetPosition(pos);
  // Makes the next dx relative to this event; otherwise distance already applied would be added
  // again.
  _startX = p.x;
  Trace& trace = GetEngine().trace;
  if (trace.Enabled()) trace.Emit("steer", {{"dx", dx}, {"x", pos.x}});
}

void PlayerController::OnUp(const Vec3& p) {
  if (!IsCanControl) return;
  if (_MoveState != MoveState::Idle)
    if (PlayerGroup* group = _playerGroup.Get()) group->PlayIdleMotion();
  _MoveState = MoveState::Idle;
  _startX = p.x;
}

void PlayerController::Reset() {
  IsCanControl = true;
  _MoveState = MoveState::Idle;
  if (PlayerGroup* group = _playerGroup.Get()) {
    Node& node = group->GetNode();
    Vec3 pos = node.Position();
    pos.x = 0;
    node.SetPosition(pos);
  }
}

// Centres the group and ends a drag in progress. OnUp ignores the release once control is off, so
// the idle motion has to be started here, before the state is overwritten.
void PlayerController::Lock() {
  IsCanControl = false;
  PlayerGroup* group = _playerGroup.Get();
  if (group) {
    Node& node = group->GetNode();
    Vec3 local = node.LocalPosition();
    local.x = 0;
    node.SetLocalPosition(local);
  }
  if (_MoveState != MoveState::Idle && group) group->PlayIdleMotion();
  _MoveState = MoveState::Idle;
}

}  // namespace sky

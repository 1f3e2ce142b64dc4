#pragma once
// Steering: drags on the DragHandler move the group node along world x within [_minX, _maxX]; a
// drag over a third of the screen's width crosses the whole range. The top human's motion turns
// towards the drag, requested once per change of direction.
#include "platform/scene/ComponentRegistry.h"
#include "player/DragHandler.h"
#include "player/PlayerGroup.h"

namespace sky {

class PlayerController : public Component {
 public:
  enum class MoveState { Idle = 0, MoveLeft = 1, MoveRight = 2 };

  static void Describe(TypeBuilder<PlayerController>& t);
  void Start() override;

  /// Re-enables steering and centres the group at world x = 0 (y and z kept); requests no motion.
  void Reset();
  /// Disables steering, centres the group on its parent (local x = 0) and returns the top human to
  /// its idle motion if it was moving.
  void Lock();

  MoveState State() const { return _MoveState; }

  // Authored fields (scene data).
  Ref<DragHandler> _dragHandler;
  Ref<PlayerGroup> _playerGroup;
  float _startX = 0;
  float _maxX = 1;
  float _minX = -1;
  MoveState _MoveState = MoveState::Idle;
  bool IsCanControl = true;

 private:
  void OnDown(const Vec3& p);
  void OnDrag(const Vec3& p);
  void OnUp(const Vec3& p);
};

}  // namespace sky

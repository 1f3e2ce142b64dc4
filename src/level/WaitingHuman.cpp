/*
 * Spawns a chain of humans at start and hangs them one from another. Awake shifts the parent node
 * sideways, then Start goes through the templates top first, and each human it places becomes the
 * support for the next. The chain depends on that order, so the first human that fails ends it and
 * those above stay where they are.
 */
#include "level/WaitingHuman.h"

#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/scene/Engine.h"
#include "player/Human.h"
#include "player/LayerNo.h"

namespace sky {

void WaitingHuman::Describe(TypeBuilder<WaitingHuman>& t) {
  t.Field("_humanParent", &WaitingHuman::_humanParent)
      .Field("_humanSumple", &WaitingHuman::_humanSumple)
      .Field("_humanPrefs", &WaitingHuman::_humanPrefs)
      .Field("_left", &WaitingHuman::_left)
      .Field("_right", &WaitingHuman::_right)
      .Field("_localPosX", &WaitingHuman::_localPosX, Range(-1000, 1000));
}

void WaitingHuman::Awake() {
  if (Node* parent = _humanParent.Get()) {
    Vec3 p = parent->LocalPosition();
    p.x = _localPosX;
    parent->SetLocalPosition(p);
  }
}

void WaitingHuman::Start() {
  if (_humanSumple) _humanSumple->SetActive(false);
  Node* parent = _humanParent ? _humanParent.Get() : &GetNode();
  const std::size_t n = _humanPrefs.size();
  Human* above = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    Node* copy = Spawn(GetEngine(), _humanPrefs[i], parent);
    Human* human = copy ? copy->GetComponent<Human>() : nullptr;
    if (!human) {
      if (copy) GetScene().Destroy(*copy);
      // Those below would have no feet to hold.
      Log::Error("WaitingHuman \"" + GetNode().Path() + "\": human " + std::to_string(i) + " (\"" +
                 _humanPrefs[i].name + "\") could not be spawned as a Human; the chain stops here");
      return;
    }
    human->GetNode().SetLayer(LayerNo::NOT_MEMBER);
    // The top human takes the authored grips; each later one takes the feet of the human placed
    // just before it, so `above` is set whenever i is past 0.
    Node* left = i == 0 ? _left.Get() : &above->LeftFoot();
    Node* right = i == 0 ? _right.Get() : &above->RightFoot();
    if (!left || !right) {
      Log::Error("WaitingHuman \"" + GetNode().Path() + "\": human " + std::to_string(i) +
                 " has nothing to hold (grip node missing); the chain stops here");
      return;
    }
    // True while another entry follows below: with three entries it is true, true, false.
    const bool footIK = i + 1 < n;
    human->HoldOnToAndIdle(*left, *right, i == 0 ? HoldType::Horizontal : HoldType::Virtical, true, footIK);
    above = human;
  }
}

}  // namespace sky

/*
 * Spawns humans at start, stacks them, and restacks whoever is left when the number waiting
 * changes. Start and Update both hand a top-first list to LayOut, which poses the humans downward
 * from the parent and then shifts them all vertically. LayOut records how many it placed, and
 * Update compares that with a fresh count from Waiting.
 */
#include "level/WaitingTower.h"

#include "platform/core/Log.h"
#include "platform/data/Spawn.h"
#include "platform/scene/Engine.h"
#include "player/Human.h"
#include "player/LayerNo.h"

namespace sky {

void WaitingTower::Describe(TypeBuilder<WaitingTower>& t) {
  t.Field("_humanParent", &WaitingTower::_humanParent)
      .Field("_humanSumple", &WaitingTower::_humanSumple)
      .Field("_humanPrefs", &WaitingTower::_humanPrefs)
      .Field("_localPosX", &WaitingTower::_localPosX, Range(-1000, 1000));
}

void WaitingTower::Awake() {
  if (Node* parent = _humanParent.Get()) {
    Vec3 p = parent->LocalPosition();
    p.x = _localPosX;
    parent->SetLocalPosition(p);
  }
}

std::vector<Human*> WaitingTower::Waiting() const {
  std::vector<Human*> out;
  const Node* parent = _humanParent ? _humanParent.Get() : &GetNode();
  // A recruited human leaves the parent for the group; one knocked off is no longer "NotMember".
  for (const auto& child : parent->Children())
    if (Human* h = child->GetComponent<Human>(); h && child->IsAlive() && child->Layer() == LayerNo::NOT_MEMBER)
      out.push_back(h);
  return out;
}

void WaitingTower::Start() {
  if (_humanSumple) _humanSumple->SetActive(false);
  Node* parent = _humanParent ? _humanParent.Get() : &GetNode();
  std::vector<Human*> humans;
  for (std::size_t i = 0; i < _humanPrefs.size(); ++i) {
    Node* copy = Spawn(GetEngine(), _humanPrefs[i], parent);
    Human* human = copy ? copy->GetComponent<Human>() : nullptr;
    // A failed entry leaves no gap, because LayOut links neighbours in the list of humans that did
    // spawn.
    if (!human) {
      if (copy) GetScene().Destroy(*copy);
      Log::Error("WaitingTower \"" + GetNode().Path() + "\": human " + std::to_string(i) + " (\"" +
                 _humanPrefs[i].name + "\") could not be spawned as a Human; it is left out");
      continue;
    }
    human->GetNode().SetLayer(LayerNo::NOT_MEMBER);
    humans.push_back(human);
  }
  LayOut(humans);
}

void WaitingTower::Update() {
  // Zero means nothing was placed or everyone has gone, so the children need no search.
  if (_laidOut == 0) return;
  const std::vector<Human*> humans = Waiting();
  if (humans.size() != _laidOut) LayOut(humans);
}

void WaitingTower::LayOut(const std::vector<Human*>& humans) {
  _laidOut = humans.size();
  if (humans.empty()) return;
  Node& parent = humans.front()->GetNode().Parent() ? *humans.front()->GetNode().Parent() : GetNode();
  const std::size_t n = humans.size();
  for (std::size_t i = 0; i < n; ++i) {
    Human& human = *humans[i];
    // With three humans the ride types from the top are Ride, Ride, Run, and the last flag is
    // true, true, false. A lone human takes this first branch, so it gets Ride, not Run.
    if (i == 0) {
      human.RideOnShoulder(parent, parent, RideType::Ride, false, n > 1);
      human.PlayWobMotion();
    } else {
      const Human& above = *humans[i - 1];
      human.RideOnShoulder(above.LeftFoot(), above.RightFoot(), i == n - 1 ? RideType::Run : RideType::Ride, true,
                           i < n - 1);
    }
  }
  // The stack was built down from the parent's point; lift or lower it onto the roof.
  const float d = GetNode().Position().y - humans.back()->GetNode().Position().y;
  // One offset for all keeps the spacing: with the rig at height 10 and the bottom human at 7,
  // each rises by 3.
  for (Human* h : humans) {
    Node& node = h->GetNode();
    node.SetPosition(node.Position() + Vec3(0, d, 0));
  }
}

}  // namespace sky

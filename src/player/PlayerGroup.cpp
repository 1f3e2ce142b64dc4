/*
 * Keeps a stack of humans in step with one ordered list: adopting, recruiting or pulling humans is
 * followed by a layout pass that ties each human to the feet of the one before it. Contacts arrive
 * through the subscriptions made in Relay and go to _OnCollision, which offers them in turn to the
 * human, obstruction, enemy and gem handlers. Recruits enter at the front, while a hit cuts off
 * the tail in KnockOff, which ends in a tilt or in Fail. Humans can be destroyed while still
 * listed, so the layout prunes dead entries before it dereferences them.
 */
#include "player/PlayerGroup.h"

#include <algorithm>

#include "level/StageGemCounter.h"
#include "platform/physics/Collider.h"
#include "platform/render/RigRenderer.h"
#include "platform/scene/Engine.h"
#include "platform/tween/Tween.h"
#include "player/Enemy.h"
#include "player/Gem.h"
#include "player/LayerNo.h"
#include "services/CoinFlight.h"
#include "services/HapticActiveManager.h"

namespace sky {

void PlayerGroup::Describe(TypeBuilder<PlayerGroup>& t) {
  t.Field("_humans", &PlayerGroup::_humans)
      .Field("_topOnGround", &PlayerGroup::_topOnGround)
      .Field("_getEff", &PlayerGroup::_getEff)
      .Field("_seAddHuman", &PlayerGroup::_seAddHuman)
      .Field("_seHit", &PlayerGroup::_seHit)
      .Field("_hitEff", &PlayerGroup::_hitEff)
      .Field("_memberColor", &PlayerGroup::_memberColor)
      .Field("_mode", &PlayerGroup::_mode)
      .Operation("InitHumans", &PlayerGroup::InitHumans)
      .Operation("PlayIdleMotion", &PlayerGroup::PlayIdleMotion)
      .Operation("PlayMoveLeftMotion", &PlayerGroup::PlayMoveLeftMotion)
      .Operation("PlayMoveRightMotion", &PlayerGroup::PlayMoveRightMotion)
      .Operation("PlayFallMotion", &PlayerGroup::PlayFallMotion)
      .Operation("PlayRunMotion", &PlayerGroup::PlayRunMotion)
      .Operation("PlayTakeOnMotion", &PlayerGroup::PlayTakeOnMotion);
}

// ---- Members ----

void PlayerGroup::PruneDestroyed() {
  std::erase_if(_humans, [](const Ref<Human>& h) { return !h; });
}

int PlayerGroup::Count() const {
  return static_cast<int>(std::count_if(_humans.begin(), _humans.end(), [](const Ref<Human>& h) { return bool(h); }));
}

// Skips dead entries instead of pruning, so it works from const methods; null means that no live
// human is left.
Human* PlayerGroup::Top() const {
  for (const Ref<Human>& h : _humans)
    if (Human* human = h.Get()) return human;
  return nullptr;
}

Human* PlayerGroup::Bottom() const {
  for (auto it = _humans.rbegin(); it != _humans.rend(); ++it)
    if (Human* human = it->Get()) return human;
  return nullptr;
}

int PlayerGroup::IndexOf(const Human& human) const {
  for (std::size_t i = 0; i < _humans.size(); ++i)
    if (_humans[i].Get() == &human) return static_cast<int>(i);
  return -1;
}

// The callback holds a Ref to its human, not the reference passed in, so a contact that arrives
// after the human's destruction is dropped.
void PlayerGroup::Relay(Human& human) {
  CollisionChecker* checker = human.GetCollisionChecker();
  if (!checker) return;
  // A human keeps its relay when it leaves the group; one adopted again must not report twice.
  std::erase_if(_relayed, [](const Ref<CollisionChecker>& c) { return !c; });
  if (std::find(_relayed.begin(), _relayed.end(), checker) != _relayed.end()) return;
  _relayed.emplace_back(checker);
  checker->OnEnter.Add(*this, [this, reporter = Ref<Human>(&human)](Collider& volume) {
    if (Human* h = reporter.Get()) _OnCollision(volume, *h);
  });
}

void PlayerGroup::Init(const std::vector<Ref<Human>>& humans) {
  // The new list may hold duplicates or dead entries from a careless caller; neither may end up
  // as a member, and nobody in it may be destroyed below.
  std::vector<Ref<Human>> adopted;
  for (const Ref<Human>& h : humans)
    if (h && std::find(adopted.begin(), adopted.end(), h) == adopted.end()) adopted.push_back(h);
  auto isAdopted = [&](const Ref<Human>& h) { return std::find(adopted.begin(), adopted.end(), h) != adopted.end(); };

  // Someone lost earlier may be adopted again, so the dead are checked against the new list as
  // well as the old members.
  for (const Ref<Human>& h : _deads)
    if (h && !isAdopted(h)) GetScene().Destroy(h->GetNode());
  _deads.clear();
  for (const Ref<Human>& h : _humans)
    if (h && !isAdopted(h)) GetScene().Destroy(h->GetNode());

  // isAdopted looks into `adopted`, so the move must come after both destroy loops.
  _humans = std::move(adopted);
  for (const Ref<Human>& h : _humans) h->GetNode().SetParent(&GetNode(), true);
  for (const Ref<Human>& h : _humans) Relay(*h);
  InitHumans();
}

// ---- Formations ----

void PlayerGroup::InitHumans() {
  // The layouts dereference every entry unchecked and take "above" as index i - 1, so a dead entry
  // would break the chain.
  PruneDestroyed();
  if (_mode == PlayerMode::Rail)
    LayOutPole();
  else
    LayOutRooftop();
}

void PlayerGroup::LayOutPole() {
  const int count = static_cast<int>(_humans.size());
  for (int i = 0; i < count; ++i) {
    Human& human = *_humans[i];
    if (i == 0) {
      // The top human takes the group node for both grips; the others take the left and right foot
      // of the human above.
      human.HoldOnTo(GetNode(), GetNode(), HoldType::Horizontal, false, count > 1);
    } else {
      Human& above = *_humans[i - 1];
      human.HoldOnTo(above.LeftFoot(), above.RightFoot(), HoldType::Virtical, true, true);
    }
    human.GetNode().SetLayer(LayerNo::MEMBER);
  }
}

void PlayerGroup::LayOutRooftop() {
  const int count = static_cast<int>(_humans.size());
  // Without an authored stand point the tower stands on the group node itself.
  Node& top = _topOnGround ? *_topOnGround : GetNode();
  for (int i = 0; i < count; ++i) {
    Human& human = *_humans[i];
    if (i == 0) {
      human.RideOnShoulder(top, top, RideType::Ride, false, count > 1);
    } else {
      Human& above = *_humans[i - 1];
      // With three humans the types are Ride, Ride, Run. A lone human is handled as the top and
      // gets Ride.
      const bool bottom = i == count - 1;
      human.RideOnShoulder(above.LeftFoot(), above.RightFoot(), bottom ? RideType::Run : RideType::Ride, true, !bottom);
    }
    human.GetNode().SetLayer(LayerNo::MEMBER);
  }
}

void PlayerGroup::SetMode(PlayerMode mode) {
  // Stored even when the group is empty, so that a later Init lays out the right formation.
  _mode = mode;
  PruneDestroyed();
  if (_humans.empty()) return;
  if (mode == PlayerMode::Rail) {
    // With one human left, bottom and top are the same, and the hang request comes last.
    Bottom()->PlayHoldMotion();
    Top()->PlayHangMotion();
    InitHumans();
  } else {
    Top()->PlayWobMotion();
  }
}

void PlayerGroup::Update() {
  if (_mode != PlayerMode::Ground) return;
  PruneDestroyed();
  if (_humans.size() < 2) return;
  // At the starting 10 degrees per second the angle goes from 0 to 5 in half a second, then takes
  // about a second for each swing between the limits.
  _stackAngle += GetEngine().time.DeltaTime() * _angleSpeed;
  Top()->GetNode().SetLocalEulerAngles({0, 0, _stackAngle});
  // The sign of the speed is tested too, because a long frame can overshoot. At 5.3 the speed
  // turns to -10; if the next frame only gets back to 5.1, the angle is still past the limit but
  // the speed must not turn again.
  if ((_stackAngle > SWAY_LIMIT && _angleSpeed > 0) || (_stackAngle < -SWAY_LIMIT && _angleSpeed < 0))
    _angleSpeed = -_angleSpeed;
}

std::vector<Ref<Human>> PlayerGroup::Pull(int count) {
  PruneDestroyed();
  std::vector<Ref<Human>> pulled;
  // A count above the group's size takes everyone; zero or less takes nobody but still lays out
  // the group again.
  for (int i = 0; i < count && !_humans.empty(); ++i) {
    Ref<Human> top = _humans.front();
    top->GetNode().SetParent(nullptr, true);
    _humans.erase(_humans.begin());
    pulled.push_back(std::move(top));
  }
  // The new first human was tied to the feet of one just removed, so it has to be attached to the
  // group's own support.
  if (!_humans.empty()) InitHumans();
  return pulled;
}

void PlayerGroup::SetBottomPosition(const Vec3& p) {
  Human* bottom = Bottom();
  if (!bottom) return;  // an empty group stays where it is
  Node& node = GetNode();
  // The node's height above the bottom human is kept as an offset. With the node at 10, the bottom
  // at 4 and p.y = 0, d is 6 and the node goes to 6, which brings its child down to 0.
  const float d = node.Position().y - bottom->GetNode().Position().y;
  node.SetPosition({p.x, p.y + d, p.z});
}

Vec3 PlayerGroup::GetBottomPosition() const {
  Human* bottom = Bottom();
  return bottom ? bottom->GetNode().Position() : Vec3(0);
}

// ---- Motion fan-outs ----

void PlayerGroup::PlayIdleMotion() {
  if (_mode != PlayerMode::Rail) return;
  if (Human* top = Top()) top->PlayHangMotion();
}

void PlayerGroup::PlayMoveLeftMotion() {
  if (_mode != PlayerMode::Rail) return;
  if (Human* top = Top()) top->PlayMoveLeftMotion();
}

void PlayerGroup::PlayMoveRightMotion() {
  if (_mode != PlayerMode::Rail) return;
  if (Human* top = Top()) top->PlayMoveRightMotion();
}

// Lays out the formation in either mode, which builds the tower that SetMode leaves undone for
// Ground; only there does the bottom human get a fall motion.
void PlayerGroup::PlayFallMotion() {
  PruneDestroyed();
  if (_humans.empty()) return;
  InitHumans();
  if (_mode == PlayerMode::Ground) Bottom()->PlayFallMotion();
}

void PlayerGroup::PlayRunMotion() {
  PruneDestroyed();
  if (_humans.empty()) return;
  InitHumans();
  if (_mode != PlayerMode::Ground) return;
  Bottom()->PlayRunMotion();
  // A lone human is both top and bottom, and would be told to wobble straight after being told to
  // run.
  if (_humans.size() >= 2) Top()->PlayWobMotion();
}

void PlayerGroup::PlayTakeOnMotion() {
  if (_mode != PlayerMode::Ground) return;
  if (Human* bottom = Bottom()) bottom->PlayTakeOnMotion();
}

// ---- Contacts ----

void PlayerGroup::_OnCollision(Collider& volume, Human& human) {
  // A handler may destroy the volume or the human, which would leave the plain references
  // dangling. These Refs are tested between the steps, before the references are used again. A
  // handler returns true to end the chain and false to pass the contact on.
  const Ref<Collider> v(volume);
  const Ref<Human> h(human);
  if (_OnCollisionHuman(volume)) return;
  if (!v || !h) return;
  if (_OnCollisionObstruction(volume, human)) return;
  if (!v || !h) return;
  if (_OnCollisionEnemy(volume, human)) return;
  if (!v) return;
  _OnCollisionGem(volume);
}

bool PlayerGroup::_OnCollisionHuman(Collider& volume) {
  Node& node = volume.GetNode();
  Human* human = node.GetComponent<Human>();
  if (!human || node.Layer() != LayerNo::NOT_MEMBER) return false;
  // A contact with a current member is used up here, so nobody is listed twice.
  if (IndexOf(*human) >= 0) return true;
  PruneDestroyed();
  // The recruit becomes index 0 and the former top moves to index 1, where the layout ties it to
  // the recruit's feet.
  _humans.insert(_humans.begin(), Ref<Human>(human));
  node.SetParent(&GetNode(), true);
  node.SetLocalRotation(kIdentity);
  Relay(*human);
  // Waiting humans wear their own shirts; members wear the group's.
  if (_memberColor.a > 0)
    if (RigRenderer* rig = node.GetComponentInChildren<RigRenderer>()) rig->SetBodyColor(_memberColor);
  // This also moves the recruit to the MEMBER layer, so later contacts with it fail the layer test
  // above.
  InitHumans();
  PlayRecruitFeedback();
  return true;
}

void PlayerGroup::PlayRecruitFeedback() {
  if (ParticleSystem* effect = _getEff.Get()) effect->Play();
  if (AudioSource* sound = _seAddHuman.Get()) sound->Play();
  if (HapticActiveManager* haptics = HapticActiveManager::Singleton.Get()) haptics->Impact();
}

bool PlayerGroup::_OnCollisionObstruction(Collider& volume, Human& human) {
  if (volume.GetNode().Layer() != LayerNo::OBSTRUCTION) return false;
  const int a = IndexOf(human);
  // Humans keep their relay after leaving the group; their hits end here because they have no
  // index.
  if (a < 0) return false;
  KnockOff(a);
  return true;
}

bool PlayerGroup::_OnCollisionEnemy(Collider& volume, Human& human) {
  Node& node = volume.GetNode();
  Enemy* enemy = node.GetComponent<Enemy>();
  if (!enemy || node.Layer() != LayerNo::ENEMY) return false;
  const int a = IndexOf(human);
  if (a < 0) return false;
  // An enemy already busy uses up the contact without costing the group another member.
  if (enemy->IsCatching) return true;
  enemy->Catch(human.GetNode());
  KnockOff(a);
  return true;
}

bool PlayerGroup::_OnCollisionGem(Collider& volume) {
  Node& node = volume.GetNode();
  Gem* gem = node.GetComponent<Gem>();
  if (!gem || node.Layer() != LayerNo::GEM) return false;
  // Several members can touch the same gem; the flag lets only the first contact count.
  if (gem->IsAlreadyGotten) return true;
  gem->PlayGetEffect();
  gem->IsAlreadyGotten = true;
  if (HapticActiveManager* haptics = HapticActiveManager::Singleton.Get()) haptics->Impact();
  // Without a counter the gem is still taken, but no coin flies and nothing is added. Without a
  // CoinFlight the count still rises.
  if (StageGemCounter* counter = StageGemCounter::Singleton.Get()) {
    // The gem's coin flies to the counter, which shows it when it lands.
    if (CoinFlight* flight = CoinFlight::Singleton.Get()) flight->LaunchFromWorld(node.Position(), 1);
    counter->AddCount(1);
  }
  return true;
}

// `a` must be a valid index; the callers reject -1 first. With five members and a = 2, members 2,
// 3 and 4 are lost while 0 and 1 stay; a = 0 empties the group and leads to Fail.
void PlayerGroup::KnockOff(int a) {
  std::vector<Ref<Human>> lost(_humans.begin() + a, _humans.end());
  if (ParticleSystem* burst = _hitEff.Get(); burst && !lost.empty() && lost.front()) {
    burst->GetNode().SetPosition(lost.front()->GetNode().Position() + Vec3(0, 1, 0));
    burst->Emit(HIT_BURST);
  }
  // A new list object: whoever walks the old one (a loop over Humans()) is not disturbed.
  _humans = std::vector<Ref<Human>>(_humans.begin(), _humans.begin() + a);
  for (const Ref<Human>& h : lost) {
    if (!h) continue;
    h->Die(KNOCK_OFF_FORCE);
    h->GetNode().SetParent(nullptr, true);
    // Kept so that the next Init can destroy them, since they are no longer children of the group.
    _deads.push_back(h);
  }
  // A destroyed survivor left in the list would make the group look occupied and hold back the
  // failure.
  PruneDestroyed();
  if (AudioSource* sound = _seHit.Get(); sound && !lost.empty()) sound->Play();
  if (!_humans.empty()) {
    // Ended before a new tilt starts, so that two sequences never turn the node at once.
    attackedSeq.Kill();
    if (_mode == PlayerMode::Rail) StartTilt();
  } else {
    Fail();
  }
}

// Takes 0.9 seconds in all and ends at local rotation zero, whatever the rotation was at the
// start.
void PlayerGroup::StartTilt() {
  Node& node = GetNode();
  attackedSeq = Sequence::Create(GetEngine());
  attackedSeq.Append(Tween::LocalRotate(node, TILT_EULER, TILT_OUT_SECONDS).SetEase(Ease::OutCubic))
      .Append(Tween::LocalRotate(node, {0, 0, 0}, TILT_BACK_SECONDS).SetEase(Ease::InOutCubic));
}

void PlayerGroup::Fail() {
  // A handler may destroy this group; the Ref lets the condition notice that without touching a
  // dead object.
  const Ref<PlayerGroup> self(this);
  OnFailure.InvokeWhile([&] { return bool(self); });
}

}  // namespace sky

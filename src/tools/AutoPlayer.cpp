#include "tools/AutoPlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "level/BuildingsBlock.h"
#include "level/RailsBlock.h"
#include "level/StageBlock.h"
#include "level/StageInitializer.h"
#include "platform/core/Random.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/adnetwork/AdOverlay.h"
#include "platform/ui/Button.h"
#include "player/Enemy.h"
#include "player/LayerNo.h"
#include "player/PlayerController.h"
#include "player/PlayerGroup.h"
#include "tools/PlanScan.h"

namespace sky {
namespace {

constexpr int kButtonDelayFrames = 30;
constexpr int kTitleDelayFrames = 20;

// The result buttons of the game scene, pressed as an input script clicks them: by UI path, so
// an overlay that covers one takes the press instead.
constexpr const char* kResultButtons[] = {"Canvas/FailurePanel/Window/RetryButton",
                                          "Canvas/ClearPanel/Window/NextButton"};

constexpr const char* kBonusButton = "Canvas/ClearPanel/Window/BonusButton";

bool IsPressable(Engine& engine, AutoPlayer::Buttons& buttons, const char* path) {
  const Button* button = buttons.At(engine, path);
  return button && button->Interactable() && button->IsActiveAndEnabled();
}

// The consent screen's accept button.
constexpr const char* kConsentButtons[] = {"Consent/Window/OKButton"};

// The first of `paths` on screen and ready for a press, or nullptr.
template <std::size_t N>
const char* ShownButton(Engine& engine, AutoPlayer::Buttons& buttons, const char* const (&paths)[N]) {
  for (const char* path : paths) {
    if (IsPressable(engine, buttons, path)) return path;
  }
  return nullptr;
}

// Planning grid: sideways cells and time slices.
constexpr float kCell = 0.05f;
constexpr float kSlice = 0.05f;
constexpr int kMaxSlices = 60;
// The most cells a finger crosses in one slice (a skill's finger speed gives at most 6).
constexpr int kMaxStep = 16;
static_assert(2 * kMaxStep + 1 <= kMaxScanOffsets);

// A member's trigger capsule reaches this far sideways and along the track from its centre line.
constexpr float kMemberRadius = 0.3f;
// Hazards are given this much room on top of touching distance; pickups are aimed at this much
// inside it, so a small aim error still touches them.
constexpr float kHazardMargin = 0.15f;
constexpr float kPickupMargin = 0.1f;

// What things are worth: a lost top human ends the level.
constexpr float kRecruitValue = 1.0f;
constexpr float kGemValue = 0.4f;
constexpr float kFailCost = 100.0f;
constexpr float kMoveCost = 0.002f;    // per cell moved: do not wobble for nothing...
constexpr float kLateCost = 0.1f;      // ...and the later a move, the dearer: act early
constexpr float kCentreCost = 0.001f;  // per unit off the middle: keep both sides in reach
constexpr float kDiscount = 0.995f;    // per slice: sooner is surer

// Heights of the formations, measured on the shipped human, for blocks the group has not reached
// yet (on the block it is on, the live formation is used). Member k counts from the top.
constexpr float kChainTop = 1.95f;   // the top human hangs this far below the pole
constexpr float kChainStep = 1.86f;  // each further human hangs this much lower
constexpr float kTowerTop = 1.58f;   // the top human stands this far below the group node
constexpr float kTowerStep = 1.5f;   // each further human stands this much lower
constexpr float kHumanHeight = 1.9f;

Vec3 LossyScale(const Node& node) {
  const Mat4 m = node.LocalToWorld();
  return {glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2]))};
}

// The world box around a collider (its rotation folded into the extents).
void WorldBox(const Collider& c, Vec3& center, Vec3& half) {
  const Node& node = c.GetNode();
  center = node.TransformPoint(c.Center());
  const ColliderShape shape = c.ShapeFor(LossyScale(node));
  Vec3 local{0};
  switch (shape.kind) {
    case ColliderShape::Kind::Box:
      local = shape.dims;
      break;
    case ColliderShape::Kind::Sphere:
      half = Vec3(shape.dims.x);  // round whichever way it is turned
      return;
    case ColliderShape::Kind::Capsule: {
      local = Vec3(shape.dims.x);
      const int axis = std::clamp(static_cast<int>(shape.dims.z), 0, 2);
      local[axis] = std::max(shape.dims.x, 0.5f * shape.dims.y);
      break;
    }
  }
  const glm::mat3 r = glm::mat3_cast(node.Rotation());
  half = Vec3(0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) half[i] += std::abs(r[j][i]) * local[j];
}

// Where the group node will be, in height, when it passes world z, and in which formation.
struct TrackPoint {
  float y = 0;
  bool rails = true;
};

// The start and end of each rails and roof piece of the track, in the order TrackAt looks at
// them, as they stand while one plan is made.
void GatherSlopes(const StageInitializer& driver, std::vector<AutoPlayer::Slope>& out) {
  out.clear();
  auto add = [&out](const Node* s, const Node* e, bool rails) {
    if (s && e) out.push_back({s->Position(), e->Position(), rails});
  };
  for (const Ref<StageBlock>& ref : driver.Blocks()) {
    const StageBlock* block = ref.Get();
    if (!block) continue;
    if (block->BlockType() == StageBlock::Type::Rails && block->Rails()) {
      for (const Ref<RailsObject>& s : block->Rails()->Objects())
        if (s) add(s->StartTr(), s->EndTr(), true);
    } else if (block->BlockType() == StageBlock::Type::Buildings && block->Buildings()) {
      for (const Ref<BuildingObject>& s : block->Buildings()->Objects())
        if (s) add(s->StartTr(), s->EndTr(), false);
    }
  }
}

// `g` is the group node's position.
TrackPoint TrackAt(const std::vector<AutoPlayer::Slope>& slopes, const PlayerGroup& group, const Vec3& g, float z) {
  for (const AutoPlayer::Slope& s : slopes) {
    const Vec3& a = s.start;
    const Vec3& b = s.end;
    if (!(a.z <= z && z <= b.z) || b.z - a.z < 1e-4f) continue;
    const float y = a.y + (b.y - a.y) * (z - a.z) / (b.z - a.z);
    if (s.rails) return {y, true};
    const int n = std::max(group.Count(), 1);
    const float height = group.Mode() == PlayerMode::Ground ? g.y - group.GetBottomPosition().y
                                                            : kTowerTop + kTowerStep * static_cast<float>(n - 1);
    return {y + height, false};
  }
  return {g.y, group.Mode() == PlayerMode::Rail};
}

// The vertical span of member k below the group node, in the given formation.
void MemberSpan(const PlayerGroup& group, int k, bool rails, float& lo, float& hi) {
  const bool live = rails == (group.Mode() == PlayerMode::Rail);
  const std::vector<Ref<Human>>& humans = group.Humans();
  if (live && k < static_cast<int>(humans.size()) && humans[k]) {
    if (const Collider* c = humans[k]->GetNode().GetComponent<Collider>()) {
      Vec3 center, half;
      WorldBox(*c, center, half);
      const float gy = group.Transform().Position().y;
      lo = center.y - half.y - gy;
      hi = center.y + half.y - gy;
      return;
    }
  }
  const float top = rails ? kHumanHeight - kChainTop - kChainStep * static_cast<float>(k)
                          : kHumanHeight - kTowerTop - kTowerStep * static_cast<float>(k);
  lo = top - kHumanHeight;
  hi = top;
}

}  // namespace

const Button* AutoPlayer::Buttons::At(Engine& engine, const char* path) {
  Entry* entry = nullptr;
  for (Entry& e : _entries)
    if (e.path == path) entry = &e;
  if (!entry) entry = &_entries.emplace_back(Entry{path});
  if (const std::uint64_t version = engine.scene.StructureVersion();
      entry->version != version || entry->scene != &engine.scene) {
    entry->version = version;
    entry->scene = &engine.scene;
    entry->node = engine.scene.Find(path);
    entry->button = nullptr;
  }
  // A node's first button stays its first until it is destroyed: buttons added later go after it.
  if (!entry->button)
    if (const Node* node = entry->node.Get()) entry->button = node->GetComponent<Button>();
  return entry->button.Get();
}

void AutoPlayer::DrawSkill() {
  _skill.fingerSpeed = 3.5f + 2.5f * draw::Uniform(_random, 0.0f, 1.0f);
  _skill.aimError = 0.08f * draw::Uniform(_random, 0.0f, 1.0f);
  _skill.reactionFrames = draw::UniformInt(_random, 2, 8);
  _skill.lookAhead = 11.0f + 7.0f * draw::Uniform(_random, 0.0f, 1.0f);
}

// The colliders on the layers the bot looks at, in the scene's order and with what their layer
// makes them, found again only when a component has come or gone or a layer has been set since
// the last look: a level holds hundreds of colliders and a few dozen of them matter.
void AutoPlayer::Colliders::Refresh(const Scene& scene) {
  if (&scene == _scene && scene.ComponentsVersion() == _components && scene.LayerVersion() == _layers) return;
  _scene = &scene;
  _components = scene.ComponentsVersion();
  _layers = scene.LayerVersion();
  scene.AllOfType(_all);
  _list.clear();
  for (Collider* c : _all) switch (c->GetNode().Layer()) {
      case LayerNo::NOT_MEMBER:
        _list.push_back({c, Thing::Kind::Recruit});
        break;
      case LayerNo::GEM:
        _list.push_back({c, Thing::Kind::Gem});
        break;
      case LayerNo::OBSTRUCTION:
        _list.push_back({c, Thing::Kind::Hazard});
        break;
      case LayerNo::ENEMY:
        _list.push_back({c, Thing::Kind::Hazard, true});
        break;
      default:
        break;
    }
}

void AutoPlayer::Look(Engine& engine, const PlayerGroup& group) {
  _things.clear();
  const float gz = group.Transform().Position().z;
  _colliders.Refresh(engine.scene);
  for (Colliders::Entry& entry : _colliders.List()) {
    const Collider* c = entry.collider;
    if (!c->IsActiveAndEnabled()) continue;  // as a search of the scene by type would skip it
    const Node& node = c->GetNode();
    if (entry.enemy) {
      // The figure, not its detection volume; one that has caught someone is harmless.
      if (c->IsTrigger()) continue;
      const Enemy* enemy = node.GetComponent<Enemy>();
      if (enemy && enemy->IsCatching) continue;
    }
    Thing t;
    t.kind = entry.kind;
    // Most of the track stands still: its boxes are worked out once, not at every look.
    if (const std::uint64_t stamp = node.TransformStamp();
        !entry.boxKnown || entry.stamp != stamp || entry.settings != c->SettingsVersion()) {
      WorldBox(*c, entry.center, entry.half);
      entry.boxKnown = true;
      entry.stamp = stamp;
      entry.settings = c->SettingsVersion();
    }
    t.center = entry.center;
    t.half = entry.half;
    const float ahead = t.center.z - gz;
    if (ahead + t.half.z < -kMemberRadius || ahead - t.half.z > _skill.lookAhead) continue;
    _things.push_back(t);
  }
}

void AutoPlayer::Plan(const StageInitializer& driver, const PlayerGroup& group, float minX, float maxX) {
  const Vec3 g = group.Transform().Position();
  const int n = group.Count();
  const float speed = std::max(_speed, 3.0f);
  const int cells = std::max(1, static_cast<int>(std::lround((maxX - minX) / kCell)) + 1);
  const int slices = std::clamp(static_cast<int>(std::ceil(_skill.lookAhead / speed / kSlice)), 1, kMaxSlices);
  auto cellX = [&](int i) { return minX + kCell * static_cast<float>(i); };

  // What the group meets at each cell of each slice.
  // Only the rows the last plan wrote can be non-zero: clearing those gives an all-zero table.
  std::fill_n(_values.begin(), std::min(_valuesWritten, _values.size()), 0.0f);
  _values.resize(static_cast<std::size_t>(slices + 1) * cells, 0.0f);
  // Every row the path reads is written by the scan below first: no need to clear it.
  _next.resize(_values.size());
  auto at = [&](int t, int i) -> float& { return _values[static_cast<std::size_t>(t) * cells + i]; };
  // A member's span depends only on the member and the formation, not on the thing: worked out
  // once per plan.
  _spans[0].clear();
  _spans[1].clear();
  auto spanOf = [&](int k, bool rails) {
    std::vector<Span>& list = _spans[rails ? 1 : 0];
    while (static_cast<int>(list.size()) <= k) {
      Span span;
      MemberSpan(group, static_cast<int>(list.size()), rails, span.lo, span.hi);
      list.push_back(span);
    }
    return list[static_cast<std::size_t>(k)];
  };
  GatherSlopes(driver, _slopes);
  int lastRow = -1;  // rows after it are all zero: nothing is met there
  for (const Thing& thing : _things) {
    const TrackPoint track = TrackAt(_slopes, group, g, thing.center.z);
    const bool hazard = thing.kind == Thing::Kind::Hazard;
    // Recruits met before a hazard lengthen the group that reaches it: count them in.
    int members = n;
    if (hazard)
      for (const Thing& other : _things)
        if (other.kind == Thing::Kind::Recruit && other.center.z < thing.center.z) ++members;
    // The topmost member whose height meets the thing decides what the contact costs.
    int top = -1;
    for (int k = 0; k < members; ++k) {
      const Span span = spanOf(k, track.rails);
      const float lo = span.lo, hi = span.hi;
      if (track.y + lo < thing.center.y + thing.half.y && thing.center.y - thing.half.y < track.y + hi) {
        top = k;
        break;
      }
    }
    if (top < 0) continue;  // it passes above or below the whole group
    const float reach = thing.half.x + kMemberRadius + (hazard ? kHazardMargin : -kPickupMargin);
    const float enter = (thing.center.z - thing.half.z - kMemberRadius - g.z) / speed;
    const float leave = (thing.center.z + thing.half.z + kMemberRadius - g.z) / speed;
    const int t0 = std::max(0, static_cast<int>(std::floor(enter / kSlice)));
    const int t1 = std::min(slices, static_cast<int>(std::ceil(leave / kSlice)));
    const int tm = std::clamp(static_cast<int>(std::lround(0.5f * (enter + leave) / kSlice)), 0, slices);
    if (t0 > slices || t1 < 0) continue;
    const float cost = top == 0 ? kFailCost : static_cast<float>(members - top);
    const float gain = thing.kind == Thing::Kind::Recruit ? kRecruitValue : kGemValue;
    lastRow = std::max(lastRow, hazard ? t1 : tm);
    for (int i = 0; i < cells; ++i) {
      if (std::abs(cellX(i) - thing.center.x) >= reach) continue;
      if (hazard) {
        for (int t = t0; t <= t1; ++t) at(t, i) -= cost;
      } else {
        at(tm, i) += gain;
      }
    }
  }

  // Best value of the rest of the path from each cell, slice by slice from the far end (rows are
  // turned into best values in place); the finger moves at most `step` cells per slice, and the
  // later a move the dearer, so the path acts early rather than at the last moment.
  const int step = std::clamp(static_cast<int>(_skill.fingerSpeed * kSlice / kCell), 1, kMaxStep);
  auto moveCost = [](int t) { return kMoveCost * (1.0f + kLateCost * static_cast<float>(t)); };
  //
  // Each cell takes the first best of its window in order from the left, as a scan of the
  // window would; the windows of a row are scanned side by side, four cells at a time, one
  // offset after another (each lane does the same float operations a plain scan would). Rows
  // are padded with -inf, which never wins, to whole groups of four and at both ends.
  const int groups = (cells + 3) / 4;
  const std::size_t width = static_cast<std::size_t>(groups) * 4;
  _padded.assign(width + 2 * static_cast<std::size_t>(step), -std::numeric_limits<float>::infinity());
  _best.resize(width);
  _bestCell.resize(width);
  const int offsets = 2 * step + 1;
  float penalties[2 * kMaxStep + 1], shifts[2 * kMaxStep + 1];
  for (int d = -step; d <= step; ++d) shifts[d + step] = static_cast<float>(d);
  const auto scan = HasWideScan() ? ScanRowWide : ScanRow;
  for (int t = slices - 1; t >= 1; --t) {
    if (t >= lastRow) {
      // Nothing is met from the next slice on: every window's first best is its own cell, whose
      // rest of the path is worth nothing and costs no move, as the scan would find.
      float* row = &at(t, 0);
      int* nextCell = &_next[static_cast<std::size_t>(t) * cells];
      for (int i = 0; i < cells; ++i) {
        row[i] += kDiscount * 0.0f;
        nextCell[i] = i;
      }
      continue;
    }
    const float cost = moveCost(t);
    for (int d = -step; d <= step; ++d) penalties[d + step] = cost * static_cast<float>(std::abs(d));
    std::copy_n(&at(t + 1, 0), cells, _padded.begin() + step);
    scan(_padded.data(), groups, offsets, penalties, shifts, _best.data(), _bestCell.data());
    float* row = &at(t, 0);
    int* nextCell = &_next[static_cast<std::size_t>(t) * cells];
    for (int i = 0; i < cells; ++i) {
      row[i] += kDiscount * _best[i];
      nextCell[i] = static_cast<int>(_bestCell[i]);
    }
  }
  // Rows after lastRow only had zeros added to their zeros.
  _valuesWritten = lastRow < 0 ? 0 : static_cast<std::size_t>(lastRow + 1) * cells;
  // The best path from where the group is now, slice by slice.
  const int here = std::clamp(static_cast<int>(std::lround((g.x - minX) / kCell)), 0, cells - 1);
  int cell = here;
  float bestValue = -1e30f;
  for (int j = std::max(0, here - step); j <= std::min(cells - 1, here + step); ++j) {
    const float v = at(1, j) - moveCost(0) * static_cast<float>(std::abs(j - here)) - kCentreCost * std::abs(cellX(j));
    if (v > bestValue + 1e-6f) {
      bestValue = v;
      cell = j;
    }
  }
  _path.assign(1, g.x);
  for (int t = 1; t <= slices; ++t) {
    _path.push_back(cellX(cell));
    if (t < slices) cell = _next[static_cast<std::size_t>(t) * cells + cell];
  }
}

void AutoPlayer::Release(Engine& engine) {
  if (!_pressed) return;
  engine.input.pointers.push_back({PointerPhase::Up, _pointer, 0});
  _pressed = false;
}

void AutoPlayer::Drag(Engine& engine, float groupX, float targetX, float minX, float maxX) {
  const float width = engine.screenSize.x;
  const float dt = engine.time.DeltaTime() > 0 ? engine.time.DeltaTime() : 1.0f / 60.0f;
  const float wanted = std::clamp(targetX, minX, maxX) - groupX;
  if (std::abs(wanted) < 0.01f) return;  // a still finger sends nothing
  const float move = std::clamp(wanted, -_skill.fingerSpeed * dt, _skill.fingerSpeed * dt);
  // The controller maps a drag over a third of the screen width to its whole range.
  const float pixels = move * (width / 3.0f) / std::max(maxX - minX, 1e-3f);
  if (_pointer.x + pixels < 1.0f || _pointer.x + pixels > width - 1.0f) {
    // The finger reached the screen's edge: lift it and put it down again in the middle.
    Release(engine);
    _pointer.x = width * 0.5f;
    engine.input.pointers.push_back({PointerPhase::Down, _pointer, 0});
    _pressed = true;
    return;
  }
  _pointer.x += pixels;
  engine.input.pointers.push_back({PointerPhase::Drag, _pointer, 0});
}

void AutoPlayer::BeforeFrame(Engine& engine) {
  // A full-screen ad: lift the finger and close it as soon as its close button enables.
  if (AdNetwork* ads = engine.Find<AdNetwork>(); ads && ads->CoversGame()) {
    Release(engine);
    if (const std::string close = ads->Overlay().EnabledClosePath(); !close.empty())
      engine.input.clicks.push_back(close);
    return;
  }
  // The game is frozen (the offline screen): lift the finger and wait until it goes on.
  if (engine.time.TimeScale() <= 0) {
    Release(engine);
    return;
  }
  // The consent screen of a first launch: accept it after a look, as a new player does.
  if (const char* accept = ShownButton(engine, _buttons, kConsentButtons)) {
    Release(engine);
    if (++_panelFrames == kButtonDelayFrames) engine.input.clicks.emplace_back(accept);
    return;
  }
  StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  if (!driver) return;
  // A result panel: release the finger, wait a little, press its button.
  if (const char* button = ShownButton(engine, _buttons, kResultButtons)) {
    Release(engine);
    // The clear panel's rewarded offer, taken on a seeded coin toss the first time it shows.
    if (!_bonusDecided && IsPressable(engine, _buttons, kBonusButton)) {
      _bonusDecided = true;
      if (draw::Chance(_coin, 0.5)) {
        engine.input.clicks.emplace_back(kBonusButton);
        return;
      }
    }
    if (++_panelFrames == kButtonDelayFrames) engine.input.clicks.emplace_back(button);
    return;
  }
  _panelFrames = 0;
  _bonusDecided = false;
  if (driver->GetState() == StageInitializer::State::Title) {
    Release(engine);
    if (_titleFrames == 0) DrawSkill();
    if (++_titleFrames == kTitleDelayFrames) {
      _pointer = {engine.screenSize.x * 0.5f, engine.screenSize.y * 0.35f};
      engine.input.pointers.push_back({PointerPhase::Down, _pointer, 0});
      _pressed = true;
      _sinceLook = _skill.reactionFrames;
      _speed = 0;
      _path.clear();
    }
    return;
  }
  _titleFrames = 0;
  PlayerGroup* group = driver->_playerGroup.Get();
  if (!group || group->Count() == 0) return;
  const PlayerController* controller = driver->_pController.Get();
  if (!controller || !controller->IsCanControl) return;
  if (!_pressed) {
    // The finger was lifted during the run (a freeze): put it down again where it was.
    engine.input.pointers.push_back({PointerPhase::Down, _pointer, 0});
    _pressed = true;
    return;
  }

  const Vec3 p = group->Transform().Position();
  const float dt = engine.time.DeltaTime();
  const float dz = p.z - _lastZ;
  _lastZ = p.z;
  if (dt > 0 && dz > 0 && dz < 1.0f) _speed += (dz / dt - _speed) * 0.3f;

  if (++_sinceLook >= _skill.reactionFrames) {
    _sinceLook = 0;
    Look(engine, *group);
    Plan(*driver, *group, controller->_minX, controller->_maxX);
    _aim = _skill.aimError > 0 ? draw::Normal(_random, 0.0f, _skill.aimError) : 0.0f;
  }
  // Follow the planned path until the next look, one slice ahead of where it is now.
  float target = p.x;
  if (!_path.empty()) {
    const float since = static_cast<float>(_sinceLook) * (dt > 0 ? dt : 1.0f / 60.0f);
    const std::size_t slice = std::min(_path.size() - 1, static_cast<std::size_t>(since / kSlice) + 1);
    target = _path[slice] + _aim;
  }
  Drag(engine, p.x, target, controller->_minX, controller->_maxX);
}

}  // namespace sky

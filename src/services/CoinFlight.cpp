/*
 * Turns a payout into coin icons that travel over the counter's canvas while the counter holds the
 * coins back. Both launch methods convert their starting point to that canvas's units and hand it
 * to Launch, which holds the coins, spawns an icon and queues a flight; Update advances the queue
 * and Land releases what each flight carries. A flight is queued even when no icon can be made, so
 * held coins still reach the counter.
 */
#include "services/CoinFlight.h"

#include <algorithm>
#include <cmath>

#include "platform/data/Spawn.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "services/TotalCoinText.h"

namespace sky {
namespace {

// How far an icon's path bows sideways at its middle, in canvas units: a curve reads as thrown.
constexpr float kArc = 90.0f;

float SmoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

const Canvas* CanvasAbove(const Node& node) {
  for (const Node* n = &node; n; n = n->Parent())
    if (const Canvas* c = n->GetComponent<Canvas>()) return c;
  return nullptr;
}

}  // namespace

void CoinFlight::Describe(TypeBuilder<CoinFlight>& t) {
  t.Field("_counter", &CoinFlight::_counter, Required())
      .Field("_target", &CoinFlight::_target, Required())
      .Field("_coinPref", &CoinFlight::_coinPref)
      .Field("_flightSeconds", &CoinFlight::_flightSeconds, Range(0, 10));
}

void CoinFlight::Awake() { ClaimSingleton(*this); }

// Fails without a target, a canvas above it or a positive scale, so callers may divide by the
// scale once it returns true.
bool CoinFlight::CanvasRect(Node*& canvasNode, Vec2& origin, float& scale) const {
  const RectTransform* target = _target.Get();
  const Canvas* canvas = target ? CanvasAbove(target->GetNode()) : nullptr;
  if (!canvas) return false;
  const Vec2 screen = GetEngine().screenSize;
  canvasNode = &const_cast<Canvas*>(canvas)->GetNode();
  origin = canvas->Rect(screen).min;
  scale = canvas->ScaleFactor(screen);
  return scale > 0;
}

void CoinFlight::LaunchFromWorld(const Vec3& world, int coins) {
  if (coins <= 0) return;
  Node* canvas = nullptr;
  Vec2 origin{0};
  float scale = 1;
  const Camera* camera = GetScene().FindObjectOfType<Camera>();
  Vec2 from{0};
  if (camera && CanvasRect(canvas, origin, scale)) {
    const Vec3 p = camera->WorldToScreenPoint(world, GetEngine().screenSize);
    // Pixels over the scale are canvas units, and taking off the rect's corner counts them from
    // there, as Launch's (0, 0) anchors need: pixel 600 at scale 2 with the corner at -200 becomes
    // 500.
    from = Vec2(p) / scale - origin;
  }
  Launch(from, coins, 0, coins);
}

void CoinFlight::LaunchFromUi(const Node& from, int coins, int icons, float seconds, int alreadyHeld) {
  if (coins <= 0) return;
  Node* canvas = nullptr;
  Vec2 origin{0};
  float scale = 1;
  Vec2 start{0};
  UiSystem* ui = GetEngine().Find<UiSystem>();
  UiRect rect;
  const Canvas* fromCanvas = CanvasAbove(from);
  // The centre is in units of the node's own canvas, which may scale differently: 100 at scale 3
  // is pixel 300, or 150 at the counter's scale 2, before the origin is taken off.
  if (ui && fromCanvas && CanvasRect(canvas, origin, scale) && ui->RectOf(from, rect))
    start = rect.Center() * fromCanvas->ScaleFactor(GetEngine().screenSize) / scale - origin;
  // Gives each icon at least one coin, since a flight with none would count as landed; the clamp
  // itself needs coins to be 1 or more.
  icons = std::clamp(icons, 1, coins);
  // Shares as even as whole coins allow; the first icons carry the odd ones.
  for (int i = 0; i < icons; ++i) {
    const int share = coins / icons + (i < coins % icons ? 1 : 0);
    const float delay = icons > 1 ? seconds * static_cast<float>(i) / static_cast<float>(icons - 1) : 0.0f;
    // Ten coins on three icons go as 4, 3, 3; with 5 already held, only 0, 2, 3 are newly held.
    const int held = std::min(share, alreadyHeld);
    alreadyHeld -= held;
    Launch(start, share, delay, share - held);
  }
}

void CoinFlight::Launch(const Vec2& from, int coins, float delay, int hold) {
  if (TotalCoinText* counter = _counter.Get()) counter->Hold(hold);
  Flight f;
  f.from = from;
  f.delay = delay;
  f.coins = coins;
  Node* canvas = nullptr;
  Vec2 origin{0};
  float scale = 1;
  UiSystem* ui = GetEngine().Find<UiSystem>();
  UiRect target;
  if (CanvasRect(canvas, origin, scale) && ui && ui->RectOf(_target->GetNode(), target)) {
    f.to = target.Center() - origin;
    if (!_coinPref.name.empty())
      if (Node* icon = Spawn(GetEngine(), _coinPref, canvas)) {
        if (RectTransform* rt = icon->GetComponent<RectTransform>()) {
          rt->SetAnchors({0, 0}, {0, 0});
          rt->SetPivot({0.5f, 0.5f});
          rt->SetAnchoredPosition(from);
        }
        icon->SetActive(delay <= 0);
        f.node = Ref<Node>(*icon);
      }
  }
  _flights.push_back(f);
}

void CoinFlight::Update() {
  const float dt = GetEngine().time.DeltaTime();
  for (Flight& f : _flights) {
    // The frame that ends a delay shows the icon but adds nothing to its time, so the flight
    // starts from its first point.
    if (f.delay > 0) {
      f.delay -= dt;
      if (f.delay > 0) continue;
      if (f.node) f.node->SetActive(true);
    } else {
      f.time += dt;
    }
    if (f.time >= _flightSeconds) {
      Land(f);
      continue;
    }
    if (Node* icon = f.node.Get()) {
      const float t = _flightSeconds > 0 ? f.time / _flightSeconds : 1.0f;
      const Vec2 along = f.to - f.from;
      const float length = std::sqrt(along.x * along.x + along.y * along.y);
      const Vec2 side = length > 0 ? Vec2(-along.y, along.x) / length : Vec2(0);
      // Halfway from (0, 0) to (300, 0) the eased part is 150 and the bow its full 90, so the icon
      // is at (150, 90).
      const Vec2 p = f.from + along * SmoothStep(t) + side * (kArc * std::sin(3.14159265f * t));
      if (RectTransform* rt = icon->GetComponent<RectTransform>()) rt->SetAnchoredPosition(p);
      icon->SetLocalScale(Vec3(1.0f - 0.3f * t));
    }
  }
  // Land marks a flight by zeroing its coins; erasing waits until here because it would upset the
  // loop above.
  std::erase_if(_flights, [](const Flight& f) { return f.coins == 0; });
}

void CoinFlight::Land(Flight& f) {
  if (f.node) GetScene().Destroy(*f.node);
  f.node = {};
  // Releases the whole share, including coins that were held before the launch.
  if (TotalCoinText* counter = _counter.Get()) counter->Release(f.coins);
  f.coins = 0;
}

int CoinFlight::InFlight() const {
  int n = 0;
  for (const Flight& f : _flights) n += f.coins;
  return n;
}

void CoinFlight::LandAll() {
  for (Flight& f : _flights) Land(f);
  _flights.clear();
}

}  // namespace sky

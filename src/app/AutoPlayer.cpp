/*
 * Plays the game by queuing pointer events and clicks ahead of each frame. BeforeFrame first deals
 * with a result panel, then with the title, and steers only when neither shows. The finger goes
 * down at the title and stays down through the level, so _pressed and _pointer carry the drag from
 * one frame to the next. Steering picks the best-scoring sideways position and moves the finger a
 * small step toward it.
 */
#include "app/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "level/ClearPanel.h"
#include "level/FailurePanel.h"
#include "level/StageInitializer.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Button.h"
#include "player/LayerNo.h"
#include "player/PlayerController.h"
#include "player/PlayerGroup.h"

namespace sky {
namespace {

// How far ahead along the track the bot looks, and how long it waits before pressing a button.
constexpr float kLookAhead = 9.0f;
constexpr int kButtonDelayFrames = 30;
constexpr int kTitleDelayFrames = 20;

// The local x axis is transformed with w = 0, which leaves out the translation, so its length is
// the world scale along x. A box 2 wide at scale 1.5 gives 0.5 * 2 * 1.5 = 1.5. Other shapes count
// as 0.3.
float HalfWidth(const Collider& c) {
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    const Vec3 scale = c.GetNode().LocalToWorld() * Vec4(1, 0, 0, 0);
    return 0.5f * std::abs(box->Size().x) * glm::length(scale);
  }
  return 0.3f;
}

}  // namespace

float AutoPlayer::ChooseTarget(Engine& engine, float groupX, float groupZ) {
  // Score candidate positions across the steering range; nearer things weigh more.
  constexpr int kSteps = 21;
  float best = groupX;
  float bestScore = -1e9f;
  const auto colliders = engine.scene.FindObjectsOfType<Collider>();
  for (int i = 0; i < kSteps; ++i) {
    // 21 candidates from -1 to 1, 0.1 apart: i = 0 gives -1, i = 10 gives 0.
    const float x = -1.0f + 2.0f * static_cast<float>(i) / (kSteps - 1);
    // Moving costs a little, so with nothing ahead the group stays near its place, drawn slightly
    // toward _bias.
    float score = -0.2f * std::abs(x - groupX) - 0.05f * std::abs(x - _bias);
    for (const Collider* c : colliders) {
      const Node& n = c->GetNode();
      const int layer = n.Layer();
      if (layer != LayerNo::NOT_MEMBER && layer != LayerNo::GEM && layer != LayerNo::OBSTRUCTION &&
          layer != LayerNo::ENEMY)
        continue;
      const Vec3 p = n.TransformPoint(c->Center());
      const float ahead = p.z - groupZ;
      if (ahead < -0.5f || ahead > kLookAhead) continue;
      // The weight is 1 for things level with the group or just behind it, 0.25 at 3 ahead and 0.1
      // at 9.
      const float weight = 1.0f / (1.0f + std::max(ahead, 0.0f));
      const float half = HalfWidth(*c);
      const float gap = std::max(0.0f, std::abs(x - p.x) - half);
      if (layer == LayerNo::NOT_MEMBER || layer == LayerNo::GEM) {
        // A NOT_MEMBER 3 ahead with a gap of 0.25 adds 3 * 0.25 * 0.5 = 0.375; an obstruction
        // there takes off 6 * 0.25 * (1 - 0.25 / 0.45), about 0.67.
        score += (layer == LayerNo::NOT_MEMBER ? 3.0f : 1.0f) * weight * std::max(0.0f, 1.0f - gap / 0.5f);
      } else if (gap < 0.45f) {
        score -= 6.0f * weight * (1.0f - gap / 0.45f);
      }
    }
    if (score > bestScore) {
      bestScore = score;
      best = x;
    }
  }
  return best;
}

void AutoPlayer::Steer(Engine& engine, float groupX, float targetX) {
  // The controller maps a drag of a third of the screen width to its whole range.
  const float width = engine.screenSize.x;
  float dxWorld = std::clamp(targetX - groupX, -0.08f, 0.08f);  // a finger's speed per frame
  // Inside this dead zone the finger holds still instead of trembling around the target.
  if (std::abs(targetX - groupX) < 0.02f) dxWorld = 0;
  const float range = 2.0f;
  // On a screen 1080 wide, the largest step of 0.08 becomes 0.08 * 360 / 2 = 14.4 pixels.
  _pointer.x = std::clamp(_pointer.x + dxWorld * (width / 3.0f) / range, 1.0f, width - 1.0f);
  engine.input.pointers.push_back({PointerPhase::Drag, _pointer, 0});
}

void AutoPlayer::BeforeFrame(Engine& engine) {
  StageInitializer* driver = engine.scene.FindObjectOfType<StageInitializer>();
  if (!driver) return;
  // A result panel: release the finger, wait a little, press its button.
  Button* button = nullptr;
  if (driver->_clearPanel && driver->_clearPanel->IsShown()) button = driver->_clearPanel->NextButton();
  if (driver->_failurePanel && driver->_failurePanel->IsShown()) button = driver->_failurePanel->RetryButton();
  if (button) {
    if (_pressed) {
      engine.input.pointers.push_back({PointerPhase::Up, _pointer, 0});
      _pressed = false;
    }
    // Equality, not >=, gives one click per showing, however long the panel stays up afterwards.
    if (++_panelFrames == kButtonDelayFrames) engine.input.clicks.push_back(button->GetNode().Path());
    return;
  }
  _panelFrames = 0;
  if (driver->GetState() == StageInitializer::State::Title) {
    if (_pressed) {
      engine.input.pointers.push_back({PointerPhase::Up, _pointer, 0});
      _pressed = false;
    }
    if (++_titleFrames == kTitleDelayFrames) {
      _pointer = {engine.screenSize.x * 0.5f, engine.screenSize.y * 0.35f};
      engine.input.pointers.push_back({PointerPhase::Down, _pointer, 0});
      _pressed = true;
      _bias = std::uniform_real_distribution<float>(-0.5f, 0.5f)(_random);
    }
    return;
  }
  _titleFrames = 0;
  PlayerGroup* group = driver->_playerGroup.Get();
  // Without the press made at the title there is no drag to continue.
  if (!group || !_pressed || group->Count() == 0) return;
  const PlayerController* controller = driver->_pController.Get();
  if (controller && !controller->IsCanControl) return;
  const Vec3 p = group->Transform().Position();
  Steer(engine, p.x, ChooseTarget(engine, p.x, p.z));
}

}  // namespace sky

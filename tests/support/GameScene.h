#pragma once
// The shipped game scene as a returning player meets it: consent was given in an earlier launch,
// so the consent screen lets the game through at its first frame.
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "services/GDPRManager.h"

namespace sky::test {

/// Stores the consent in `engine`'s preferences (set its user dir first), then loads GameScene.
inline bool LoadConsentedGameScene(Engine& engine) {
  engine.Get<PrefsService>().Store().SetInt(GDPRManager::KEY, 0);
  return engine.scene.LoadNow("GameScene");
}

}  // namespace sky::test

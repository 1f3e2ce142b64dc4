#pragma once
// The engine's preferences store: opened from Engine::userDir on first use, in memory when the
// engine has no user dir. Writes are recorded in the engine's trace. While the store cannot be
// written (a full disk), a line at the top of the screen says so for a few seconds.
#include <memory>

#include "platform/prefs/Prefs.h"
#include "platform/scene/Engine.h"

namespace sky {

class PrefsService : public Service {
 public:
  explicit PrefsService(Engine& engine);
  Prefs& Store() { return *_prefs; }
  /// The store of the running engine (game code: `PrefsService::Current().GetInt(...)`).
  static Prefs& Current() { return Engine::Current().Get<PrefsService>().Store(); }

  /// What the player reads while progress cannot be saved.
  static constexpr const char* kUnsavedText =
      "Progress cannot be saved right now:\nthe disk is full or cannot be written.\nPlay on, it is saved once it can "
      "be.";
  /// Seconds of game time the line stays on screen.
  static constexpr float kNoticeSeconds = 6;

 private:
  void ShowUnsaved(bool unsaved);

  Engine& _engine;
  std::unique_ptr<Prefs> _prefs;
};

}  // namespace sky

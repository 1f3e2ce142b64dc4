#pragma once
// The engine's preferences store: opened from Engine::userDir on first use, in memory when the
// engine has no user dir. Writes are recorded in the engine's trace.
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

 private:
  std::unique_ptr<Prefs> _prefs;
};

}  // namespace sky

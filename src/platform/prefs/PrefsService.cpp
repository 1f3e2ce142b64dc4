/*
 * Settles the store once, at construction, and attaches the trace before anyone can use it.
 */
#include "platform/prefs/PrefsService.h"

namespace sky {

PrefsService::PrefsService(Engine& engine)
    : _prefs(engine.userDir.empty() ? Prefs::InMemory() : Prefs::Open(engine.userDir)) {
  _prefs->SetTrace(&engine.trace);
}

}  // namespace sky

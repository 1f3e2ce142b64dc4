/*
 * Compares the game time since StartTimer with a remotely configured span to decide whether an
 * interstitial may be shown.
 */
#include "ads/InterstitialTimer.h"

#include "ads/InterfaceAdapter.h"
#include "services/RemoteConfigDataStore.h"

namespace sky {

void InterstitialTimer::Describe(TypeBuilder<InterstitialTimer>&) {}

void InterstitialTimer::Awake() { CheckInstance(); }

bool InterstitialTimer::CanShow() const {
  IAdManager* manager = InterfaceAdapter::Singleton ? InterfaceAdapter::Singleton->AdManager() : nullptr;
  // Without a manager no interstitial can show, and hide mode never shows one.
  if (!manager || manager->AdHideMode) return false;
  const RemoteConfigDataStore* store = RemoteConfigDataStore::Instance();
  if (!store) return false;
  const double span = static_cast<float>(store->InterstitalSpan.Value);
  // The 1e-9 absorbs rounding in the subtraction: with a span of 30, an elapsed time of
  // 29.9999999999 counts as reached.
  return GetEngine().time.GameTime() - startedTime + 1e-9 >= span;
}

void InterstitialTimer::StartTimer() { startedTime = GetEngine().time.GameTime(); }

}  // namespace sky

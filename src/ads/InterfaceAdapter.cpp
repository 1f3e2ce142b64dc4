/*
 * Finds the ad manager through the component reference set in the data and caches it.
 */
#include "ads/InterfaceAdapter.h"

#include "platform/core/Log.h"

namespace sky {

void InterfaceAdapter::Describe(TypeBuilder<InterfaceAdapter>& t) {
  t.Field("_adManager", &InterfaceAdapter::_adManager);
}

void InterfaceAdapter::Awake() {
  if (!ClaimSingleton(*this)) return;
  GetNode().DontDestroyOnLoad();
}

IAdManager* InterfaceAdapter::AdManager() {
  // Only a live manager is reused; after an empty result the next call searches again.
  if (_iAM) return _iAM.Get();
  Component* target = _adManager.Get();
  _iAM = Ref<IAdManager>(target ? target->GetNode().GetComponent<IAdManager>() : nullptr);
  return _iAM.Get();
}

void InterfaceAdapter::Start() {
  IAdManager* manager = AdManager();
  Log::Info("ad: " + (manager ? ComponentText(*manager) : std::string()));
}

}  // namespace sky

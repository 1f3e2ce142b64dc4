#include "ads/RegisterAds.h"

#include "ads/EventSender.h"
#include "ads/InterfaceAdapter.h"
#include "ads/MediationAdManager.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

void RegisterAdComponents() {
  RegisterComponent<EventSender>("EventSender");
  RegisterComponent<MediationAdManager>("MediationAdManager");
  RegisterComponent<InterfaceAdapter>("InterfaceAdapter");
}

}  // namespace sky

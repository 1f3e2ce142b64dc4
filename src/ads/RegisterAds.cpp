/*
 * Lists the ad and analytics components for the registry; every name is a string of its own, so
 * renaming a class does not change the name it is registered under.
 */
#include "ads/RegisterAds.h"

#include "ads/EventSender.h"
#include "ads/InterfaceAdapter.h"
#include "ads/InterstitialTimer.h"
#include "ads/MediationAdManager.h"
#include "ads/RewardIntegrator.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

void RegisterAdComponents() {
  RegisterComponent<EventSender>("EventSender");
  RegisterComponent<MediationAdManager>("MediationAdManager");
  RegisterComponent<InterfaceAdapter>("InterfaceAdapter");
  RegisterComponent<RewardIntegrator>("RewardIntegrator");
  RegisterComponent<InterstitialTimer>("InterstitialTimer");
}

}  // namespace sky

/*
 * Makes the service components known to the component registry, each under a string equal to its
 * class name, and adds one data validator for the remote config. It holds no state: a single
 * function passes everything on to the registries.
 */
#include "services/RegisterServices.h"

#include "platform/data/Validate.h"
#include "platform/scene/ComponentRegistry.h"
#include "services/AttributionManager.h"
#include "services/CoinFlight.h"
#include "services/CoinRewardManager.h"
#include "services/GDPRManager.h"
#include "services/HapticActiveManager.h"
#include "services/LoadSceneScript.h"
#include "services/NetworkConnectionManager.h"
#include "services/NotificationManager.h"
#include "services/RemoteConfigDataStore.h"
#include "services/SettingsManager.h"
#include "services/SettingsPanel.h"
#include "services/ToggleMobileUI.h"
#include "services/TotalCoinObserver.h"
#include "services/TotalCoinText.h"
#include "services/UrlLink.h"

namespace sky {

// The names are written out rather than taken from the types, so renaming a class leaves its
// registered name unchanged until the string is edited too.
void RegisterServiceComponents() {
  RegisterComponent<TotalCoinObserver>("TotalCoinObserver");
  RegisterComponent<HapticActiveManager>("HapticActiveManager");
  RegisterComponent<TotalCoinText>("TotalCoinText");
  RegisterComponent<CoinFlight>("CoinFlight");
  RegisterComponent<ToggleMobileUI>("ToggleMobileUI");
  RegisterComponent<UrlLink>("UrlLink");
  RegisterComponent<SettingsPanel>("SettingsPanel");
  RegisterComponent<SettingsManager>("SettingsManager");
  RegisterComponent<CoinRewardManager>("CoinRewardManager");
  RegisterComponent<RemoteConfigDataStore>("RemoteConfigDataStore");
  // Hands over the function without running it; nothing is validated at this point.
  AddDataValidator(ValidateShippedRemoteConfig);
  RegisterComponent<NetworkConnectionManager>("NetworkConnectionManager");
  RegisterComponent<GDPRManager>("GDPRManager");
  RegisterComponent<LoadSceneScript>("LoadSceneScript");
  RegisterComponent<AttributionManager>("AttributionManager");
  RegisterComponent<NotificationManager>("NotificationManager");
}

}  // namespace sky

#include "services/AttributionManager.h"

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/attribution/AttributionSdk.h"

namespace sky {

void AttributionManager::Describe(TypeBuilder<AttributionManager>& t) {
  t.Operation("AttributionConnect", &AttributionManager::AttributionConnect);
}

void AttributionManager::Awake() {
  if (!ClaimSingleton(*this)) return;
  Node& node = GetNode();
  if (node.Parent()) {
    Log::Warning("AttributionManager on " + node.Path() + ": not a root node, so it is not kept across scene loads");
    return;
  }
  node.DontDestroyOnLoad();
}

const std::string& AttributionManager::API_KEY() const { return GetEngine().Config().attribution.api_key; }

void AttributionManager::Start() {
  // A connect reports the device to the attribution service: the launch is reported once the
  // player has agreed, in this launch or an earlier one.
  GetEngine().Get<Consent>().WhenGiven([self = Ref<AttributionManager>(this)] {
    if (self) self->AttributionConnect();
  });
}

void AttributionManager::OnApplicationPause(bool pause) {
  if (!pause && GetEngine().Get<Consent>().Given()) AttributionConnect();
}

void AttributionManager::AttributionConnect() {
  if (!GetEngine().Get<Consent>().Given()) return;
  if (API_KEY().empty()) {
    // Not deployed: say so once, not at every return to the game.
    if (!_toldNoKey) Log::Info("attribution: no API key in the deployment configuration; launches are not reported");
    _toldNoKey = true;
    return;
  }
  // The SDK refuses a key of the wrong shape with its own error line.
  if (AttributionInstance* instance = GetEngine().Get<AttributionSdk>().GetInstance(API_KEY())) instance->Connect();
}

}  // namespace sky

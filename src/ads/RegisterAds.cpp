#include "ads/RegisterAds.h"

#include "ads/EventSender.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

void RegisterAdComponents() { RegisterComponent<EventSender>("EventSender"); }

}  // namespace sky

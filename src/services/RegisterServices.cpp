#include "services/RegisterServices.h"

#include "level/ClearPanel.h"
#include "level/FailurePanel.h"
#include "level/StageGemCounter.h"
#include "platform/scene/ComponentRegistry.h"
#include "services/HapticActiveManager.h"
#include "services/TotalCoinObserver.h"
#include "services/TotalCoinText.h"

namespace sky {

void RegisterServiceComponents() {
  RegisterComponent<TotalCoinObserver>("TotalCoinObserver");
  RegisterComponent<StageGemCounter>("StageGemCounter");
  RegisterComponent<HapticActiveManager>("HapticActiveManager");
  RegisterComponent<TotalCoinText>("TotalCoinText");
  RegisterComponent<ClearPanel>("ClearPanel");
  RegisterComponent<FailurePanel>("FailurePanel");
}

}  // namespace sky

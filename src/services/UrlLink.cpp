#include "services/UrlLink.h"

#include "platform/device/UrlOpener.h"

namespace sky {

void UrlLink::Describe(TypeBuilder<UrlLink>& t) {
  t.Field("_url", &UrlLink::_url).Operation("OnClick", &UrlLink::OnClick);
}

void UrlLink::OnClick() {
  // A refused address is logged by the opener; the tap itself still counts for the listeners.
  GetEngine().Get<UrlOpener>().Open(_url);
  const std::size_t count = OnClickLink.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto handler = OnClickLink[i];
    if (handler) handler();
  }
}

}  // namespace sky

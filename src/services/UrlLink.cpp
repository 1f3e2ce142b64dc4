#include "services/UrlLink.h"

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/device/UrlOpener.h"

namespace sky {

void UrlLink::Describe(TypeBuilder<UrlLink>& t) {
  t.Field("_url", &UrlLink::_url).Field("_urlKey", &UrlLink::_urlKey).Operation("OnClick", &UrlLink::OnClick);
}

std::string UrlLink::Url() const {
  if (_urlKey.empty()) return _url;
  if (const std::string* url = GetEngine().Config().links.Find(_urlKey)) return *url;
  Log::Error("UrlLink: no link \"" + _urlKey + "\" in the deployment configuration");
  return {};
}

void UrlLink::OnClick() {
  // A refused address is logged by the opener; the tap itself still counts for the listeners.
  GetEngine().Get<UrlOpener>().Open(Url());
  OnClickLink.Invoke();
}

}  // namespace sky

#include "services/UrlLink.h"

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/device/UrlOpener.h"
#include "platform/scene/Node.h"

namespace sky {

void UrlLink::Describe(TypeBuilder<UrlLink>& t) {
  t.Field("_url", &UrlLink::_url)
      .Field("_urlKey", &UrlLink::_urlKey)
      .Operation("OnClick", &UrlLink::OnClick)
      // The links are the deployment configuration's; a name it does not have opens nothing.
      .Check([](const DataView& v) {
        const std::string key = v.Text("_urlKey");
        if (!key.empty() && !LinksConfig{}.Find(key))
          v.Refuse("_urlKey", "no link \"" + key +
                                  "\" in the deployment configuration (terms_of_use, privacy_policy, social_media or "
                                  "store)");
      });
}

std::string UrlLink::Url() const {
  if (_urlKey.empty()) return _url;
  if (const std::string* url = GetEngine().Config().links.Find(_urlKey)) return *url;
  Log::Error("UrlLink: no link \"" + _urlKey + "\" in the deployment configuration");
  return {};
}

void UrlLink::OnClick() {
  // A refused address is logged by the opener; the tap itself still counts for the listeners.
  const std::string url = Url();
  if (url.empty())
    Log::Info("UrlLink on " + GetNode().Path() + ": no address is deployed for this link; nothing opens");
  else
    GetEngine().Get<UrlOpener>().Open(url);
  OnClickLink.Invoke();
}

}  // namespace sky

#pragma once
// A link button: opens its web address, then tells its listeners.
#include <string>

#include "platform/rx/Event.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

class UrlLink : public Component {
 public:
  static void Describe(TypeBuilder<UrlLink>& t);

  /// The button handler: opens Url() (http and https only), then calls every OnClickLink handler.
  void OnClick();
  /// `_url`, or when `_urlKey` names a link of the deployment configuration, that link's URL.
  std::string Url() const;

  /// Handlers of a tap, called in the order added; starts with one that does nothing.
  Event<> OnClickLink{[] {}};

 private:
  std::string _url;
  /// A link of the deployment configuration's `links` section ("social_media"...): addresses
  /// are deployment settings, not scene data.
  std::string _urlKey;
};

}  // namespace sky

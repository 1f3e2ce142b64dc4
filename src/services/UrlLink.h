#pragma once
// A link button: opens its web address, then tells its listeners.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"

namespace sky {

class UrlLink : public Component {
 public:
  static void Describe(TypeBuilder<UrlLink>& t);

  /// The button handler: opens _url (http and https only), then calls every OnClickLink handler.
  void OnClick();
  const std::string& Url() const { return _url; }

  /// Handlers of a tap, called in the order added; starts with one that does nothing.
  std::vector<std::function<void()>> OnClickLink{[] {}};

 private:
  std::string _url;
};

}  // namespace sky

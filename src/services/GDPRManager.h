#pragma once
// The consent screen: until the player has accepted the terms of use and the privacy policy
// once, it holds the listed scene nodes hidden and the listed components disabled; its buttons
// open the two documents in the system browser. Consent is kept as the presence of "GDPR_OK",
// and handed to the engine's Consent, which holds back everything that would leave the device.
#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"

namespace sky {

class GDPRManager : public Component {
 public:
  /// Present once the player accepted; its value means nothing.
  static constexpr const char* KEY = "GDPR_OK";

  static void Describe(TypeBuilder<GDPRManager>& t);
  /// Takes the document addresses the scene data leaves empty from the deployment configuration;
  /// a consent stored earlier is given to the engine.
  void Awake() override;
  /// Holds the game back until consent, or lets it through and hides the screen.
  void Start() override;

  /// The accept button: stores the consent, lets the game through, hides the screen.
  void OKOnClick();
  void TermsOfUseOnClick();
  void PrivacyPolicyOnClick();

  std::string TermsOfUseURL;
  std::string PrivacyPolicyURL;
  /// Shows the screen at every launch, whatever is stored.
  bool debug = false;
  /// Hidden until consent.
  std::vector<Ref<Node>> StopSceneNodes;
  /// Disabled until consent.
  std::vector<Ref<Component>> StopComponent;

 private:
  void SetGameActive(bool active);
};

}  // namespace sky

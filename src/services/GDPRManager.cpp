/*
 * Holds the game until a consent key exists in the preferences. Awake passes a stored consent to
 * the engine, Start then uses the same key to choose between holding the game and hiding this
 * node, and the accept button stores the key, gives the consent and lets the game through in one
 * call. SetGameActive applies that choice to the listed nodes and components.
 */
#include "services/GDPRManager.h"

#include "platform/data/DeploymentConfig.h"
#include "platform/device/UrlOpener.h"
#include "platform/prefs/PrefsService.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/Consent.h"

namespace sky {

void GDPRManager::Describe(TypeBuilder<GDPRManager>& t) {
  t.Field("TermsOfUseURL", &GDPRManager::TermsOfUseURL)
      .Field("PrivacyPolicyURL", &GDPRManager::PrivacyPolicyURL)
      .Field("debug", &GDPRManager::debug)
      .Field("StopSceneNodes", &GDPRManager::StopSceneNodes)
      .Field("StopComponent", &GDPRManager::StopComponent)
      .Operation("OKOnClick", &GDPRManager::OKOnClick)
      .Operation("TermsOfUseOnClick", &GDPRManager::TermsOfUseOnClick)
      .Operation("PrivacyPolicyOnClick", &GDPRManager::PrivacyPolicyOnClick);
}

void GDPRManager::Awake() {
  // Document addresses are deployment settings; scene data names them only to override.
  const LinksConfig& links = GetEngine().Config().links;
  if (TermsOfUseURL.empty()) TermsOfUseURL = links.terms_of_use;
  if (PrivacyPolicyURL.empty()) PrivacyPolicyURL = links.privacy_policy;
  // A consent stored in an earlier launch holds before any first frame asks for it.
  if (PrefsService::Current().HasKey(KEY)) GetEngine().Get<Consent>().Give();
}

void GDPRManager::Start() {
  // With debug set the screen comes back, yet a stored key has already made Awake give the
  // consent.
  if (!PrefsService::Current().HasKey(KEY) || debug) {
    SetGameActive(false);
    return;
  }
  SetGameActive(true);
  GetNode().SetActive(false);
}

void GDPRManager::OKOnClick() {
  // Awake and Start ask only whether the key exists, so 0 counts as accepted.
  PrefsService::Current().SetInt(KEY, 0);
  GetEngine().Get<Consent>().Give();
  SetGameActive(true);
  GetNode().SetActive(false);
}

void GDPRManager::TermsOfUseOnClick() { GetEngine().Get<UrlOpener>().Open(TermsOfUseURL); }
void GDPRManager::PrivacyPolicyOnClick() { GetEngine().Get<UrlOpener>().Open(PrivacyPolicyURL); }

// References that no longer resolve are skipped.
void GDPRManager::SetGameActive(bool active) {
  for (const Ref<Node>& node : StopSceneNodes)
    if (Node* n = node.Get()) n->SetActive(active);
  for (const Ref<Component>& component : StopComponent)
    if (Component* c = component.Get()) c->SetEnabled(active);
}

}  // namespace sky

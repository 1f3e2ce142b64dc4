#pragma once
// The ad tests' fixture: an engine whose deployment configuration serves three ad units from the
// local ad network (outcomes forced per test), an ad manager on its own node, and the SDK's trace
// lines read back as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/InterfaceAdapter.h"
#include "ads/MediationAdManager.h"
#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/sdk/Consent.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/sdk/adnetwork/AdOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "support/TraceJson.h"

namespace sky::test {

inline const std::string kSdkKey(86, 'k');

/// Sets an authored field by its data name (private fields of the components under test).
template <class V>
void SetField(Component& c, const std::string& name, const V& value) {
  const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(c)));
  ASSERT_NE(info, nullptr);
  const FieldInfo* field = info->FindField(name);
  ASSERT_NE(field, nullptr) << name;
  *static_cast<V*>(field->member(info->self(c))) = value;
}

class AdsTest : public testing::Test {
 protected:
  AdsTest() {
    engine.trace.Capture();
    // The player agreed in an earlier launch; tests of waiting for consent live with the consent screen.
    engine.Get<Consent>().Give();
    ads.sdk_key = kSdkKey;
    ads.init_delay = 0;
    ads.android = {"inter", {"rew"}, "ban"};
    ads.units["inter"] = {AdKind::Interstitial, 1, 0.5, 0, 204, -4205};
    ads.units["rew"] = {AdKind::Rewarded, 1, 0.5, 0, 204, -4205};
    ads.units["ban"] = {AdKind::Banner, 1, 0.5, 0, 204, -4205};
    ads.interstitial_close_after = 2;
    ads.rewarded_duration = 3;
    ads.reward_label = "coins";
    ads.reward_amount = 25;
  }

  /// Applies `ads` and adds a manager (Awake now, Start on the next frame).
  template <class Manager = MediationAdManager>
  Manager& AddManager(bool hideMode = false, bool debugger = false, const std::string& name = "AdManager") {
    Configure();
    Node& node = engine.scene.CreateNode(name);
    Manager& m = node.AddComponent<Manager>();
    m.AdHideMode = hideMode;
    SetField(m, "_isShownMediationDebugger", debugger);
    return m;
  }
  void Configure() {
    DeploymentConfig config;
    config.ads = ads;
    engine.SetConfig(config);
  }
  AdNetwork& Network() { return engine.Get<AdNetwork>(); }
  void Frames(int n) { engine.RunFrames(n); }
  /// Runs frames until `done` or `limit` frames.
  template <class Pred>
  bool RunUntil(Pred done, int limit = 1200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine.Frame(1.0f / 60.0f);
    }
    return done();
  }

  /// The ad network's trace records ({"type":"sdk","sdk":"ads"}) as JSON objects.
  std::vector<nlohmann::json> Sdk() const {
    std::vector<nlohmann::json> out;
    for (const TraceRecord& r : engine.trace.RecordsOfType("sdk"))
      if (r.Str("sdk") == "ads") out.push_back(test::AsJson(r));
    return out;
  }
  /// SDK calls (or events) named `name`, optionally for one ad-unit id.
  std::vector<nlohmann::json> Sdk(const std::string& key, const std::string& name, const std::string& id = "") const {
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& j : Sdk())
      if (j.value(key, "") == name && (id.empty() || j.value("id", "") == id)) out.push_back(j);
    return out;
  }
  std::vector<nlohmann::json> Calls(const std::string& name, const std::string& id = "") const {
    return Sdk("call", name, id);
  }
  std::vector<nlohmann::json> Events(const std::string& name, const std::string& id = "") const {
    return Sdk("event", name, id);
  }
  /// Clicks an overlay button the way an input script does, and runs that frame.
  void Click(const std::string& path) {
    engine.input.clicks.push_back(path);
    engine.Frame(1.0f / 60.0f);
  }
  bool CloseEnabled(const std::string& layer) {
    Node* close = engine.scene.Find("AdNetwork/" + layer + "/Close");
    return close && close->GetComponent<Button>()->Interactable();
  }

  LogCapture log;
  Engine engine;
  AdsConfig ads;
};

}  // namespace sky::test

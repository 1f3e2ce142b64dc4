#pragma once
// Reports level ends and ad views to the progression-analytics and event-analytics SDKs. Ad
// views are counted across runs in the preferences store; a report whose number is a milestone
// also sends a numbered event of its own. One per scene; not kept across scene loads.
#include <cstdint>
#include <string>

#include "platform/prefs/Prefs.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class EventSender : public Component, public SceneSingleton<EventSender> {
 public:
  static void Describe(TypeBuilder<EventSender>& t);
  void Awake() override;
  /// Initialises the progression-analytics SDK.
  void Start() override;

  void PostLevelUp(int level);
  /// Counts and reports one closed interstitial.
  void PostInterstitialAdShown();
  /// Counts and reports one reward granted by a rewarded ad.
  void PostRewardAdShown();

  /// `n` in the number format "000": at least three digits, zero-padded on the left.
  static std::string Format000(int n);

 private:
  static constexpr const char* INST_COUNT = "INST_COUNT";
  static constexpr const char* RWD_COUNT = "RWD_COUNT";

  int GetInterstitialCount();
  int GetRewardCount();
  void AddInterstitialCount();
  void AddRewardCount();

  Prefs& Store();
  struct Report;
  void Send(const Report& report, int n);
};

}  // namespace sky

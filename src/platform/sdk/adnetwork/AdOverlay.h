#pragma once
// The ad network's overlays, built as user-interface nodes under one persistent root node
// "AdNetwork", each on its own canvas above the game's:
//   AdNetwork/Banner          the banner strip at the bottom (keeps the game's UI above it)
//   AdNetwork/Interstitial    a full-screen house ad; .../Close enables after a few seconds
//   AdNetwork/Rewarded        a full-screen house ad that counts down (.../Countdown), grants,
//                             and then enables .../Close
//   AdNetwork/Debugger        every known ad unit and its state; .../Close
// The full-screen canvases are modal: while one shows, no pointer or scripted click reaches the
// canvases below it. The creative is the game's own title card (.../Card, whose .../Play button
// counts as a click on the ad).
#include <string>

#include "platform/data/DeploymentConfig.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/adnetwork/AdNetwork.h"

namespace sky {

class AdNetwork;
class Node;
class Text;
class Button;

class AdOverlay {
 public:
  /// Canvas sort orders: the banner above the game's UI, full-screen ads above the banner.
  static constexpr int kBannerSortOrder = 900;
  static constexpr int kFullScreenSortOrder = 1000;
  /// The banner strip's height in canvas units (reference 1080 x 1920).
  static constexpr float kBannerHeight = 150;

  AdOverlay(Engine& engine, AdNetwork& network);

  /// Creates the nodes if they do not exist (or were destroyed with the scene).
  void Build();
  Node* Root() const { return _root.Get(); }

  void ShowFullScreen(const std::string& adUnitId, AdKind kind);
  /// What the next rewarded ad says it pays (see RewardedOffer).
  void SetOffer(const RewardedOffer& offer) { _offer = offer; }
  void HideFullScreen();
  void ShowBanner(const std::string& adUnitId);
  void HideBanner(const std::string& adUnitId);
  /// Redraws the banner from its unit's state (loaded creative, background colour).
  void RefreshBanner();
  void OpenDebugger();
  void CloseDebugger();
  bool DebuggerOpen() const;

  /// The path of the close button of the topmost full-screen overlay when it can be pressed,
  /// otherwise "" (the bot and input scripts click it by this path).
  std::string EnabledClosePath() const;

  /// Once per frame at the event stage, with the network's clock: close-button timers, the
  /// rewarded countdown, the debugger's list.
  void Tick(double now);

 private:
  void BuildFullScreen(Node& parent, const std::string& name, bool rewarded);
  /// The offer's icon beside the rewarded countdown, or none.
  void ShowOfferIcon(Node& layer);
  void UpdateReservedBottom();
  void FitBannerCreative();

  Engine& _engine;
  AdNetwork& _network;
  Ref<Node> _root;
  Ref<Node> _banner, _interstitial, _rewarded, _debugger;
  std::string _bannerId;
  bool _bannerShown = false;
  bool _bannerLoaded = false;  // a creative of _bannerId has come: until then nothing of the banner shows
  // The full-screen ad now showing.
  bool _fullScreenOn = false;
  AdKind _kind = AdKind::Interstitial;
  double _shownAt = -1;  // -1: stamped at the next tick
  bool _granted = false;
  RewardedOffer _offer;
};

}  // namespace sky

#pragma once
// The connectivity guard: while the device reports no internet reachability it shows the
// not-connected screen and holds the game's time scale at 0; when reachability returns it hides
// the screen and puts back the scale it found. It acts only on a change, so flicker between two
// kinds of network does nothing. Lives across scene loads, with its screen as a child node.
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class NetworkConnectionManager : public Component, public SceneSingleton<NetworkConnectionManager> {
 public:
  static void Describe(TypeBuilder<NetworkConnectionManager>& t);
  void Awake() override;
  /// Hides the not-connected screen and makes the node survive scene loads.
  void Start() override;
  void Update() override { CheckNetworkState(); }

  /// The not-connected screen.
  Ref<Node> canvasNotConnected;
  /// The time scale found when the guard froze the game.
  float timeScale = 1;
  /// Whether the guard holds the game frozen.
  bool isPaused = false;

 private:
  void CheckNetworkState();
  void Pause();
  void Play();
};

}  // namespace sky

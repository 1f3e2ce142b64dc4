/*
 * Polls reachability in every Update and freezes or resumes the game when the result disagrees
 * with isPaused. Pause and Play share timeScale: Pause fills it, Play hands it back.
 */
#include "services/NetworkConnectionManager.h"

#include <cstdio>

#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/scene/Engine.h"

namespace sky {
namespace {

// A scale as a person would write it: 1, 0.5, 2.25.
std::string ScaleText(float scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(scale));
  return text;
}

}  // namespace

void NetworkConnectionManager::Describe(TypeBuilder<NetworkConnectionManager>& t) {
  t.Field("canvasNotConnected", &NetworkConnectionManager::canvasNotConnected);
}

void NetworkConnectionManager::Awake() { ClaimSingleton(*this); }

void NetworkConnectionManager::Start() {
  if (Node* screen = canvasNotConnected.Get()) screen->SetActive(false);
  Node& node = GetNode();
  if (node.Parent()) {
    Log::Warning("NetworkConnectionManager on " + node.Path() +
                 ": not a root node, so it is not kept across scene loads");
    return;
  }
  node.DontDestroyOnLoad();
}

void NetworkConnectionManager::CheckNetworkState() {
  const bool reachable = Device::InternetReachability() != NetworkReachability::NotReachable;
  // isPaused lets each change through once; a second Pause in a row would save the scale 0, and
  // Play would then leave the game frozen.
  if (reachable && isPaused) {
    Play();
  } else if (!reachable && !isPaused) {
    Pause();
  }
}

void NetworkConnectionManager::Pause() {
  isPaused = true;
  if (Node* screen = canvasNotConnected.Get()) screen->SetActive(true);
  Time& time = GetEngine().time;
  // Read before the scale is set to 0: a game running at 0.5 saves 0.5, is held at 0 and gets 0.5
  // back in Play.
  timeScale = time.TimeScale();
  time.SetTimeScale(0);
}

void NetworkConnectionManager::Play() {
  isPaused = false;
  if (Node* screen = canvasNotConnected.Get()) screen->SetActive(false);
  Log::Info("scale: " + ScaleText(timeScale));
  GetEngine().time.SetTimeScale(timeScale);
}

}  // namespace sky

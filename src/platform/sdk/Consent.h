#pragma once
// Whether the player has agreed that data may leave the device. Until then the SDK stand-ins send
// nothing: the ad network does not start (no banner, no loads), the analytics and attribution
// logs are written but not uploaded, and the game makes no attribution connect. Consent is given
// once, by the game (the accept button, or a launch that finds it stored), and is never taken
// back within a launch. Main thread only.
#include <functional>
#include <vector>

#include "platform/scene/Engine.h"

namespace sky {

class Consent : public Service {
 public:
  explicit Consent(Engine& engine) : _engine(engine) {}

  bool Given() const { return _given; }
  /// Records the consent and runs what waited for it, in the order it was asked; later calls do
  /// nothing.
  void Give();
  /// Runs `fn` now when consent is given, else once when it is.
  void WhenGiven(std::function<void()> fn);

 private:
  Engine& _engine;
  bool _given = false;
  std::vector<std::function<void()>> _waiting;
};

}  // namespace sky

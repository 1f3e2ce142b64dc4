#pragma once
// Coins on their way to the coin counter. Each flies as a copy of the coin icon from where it was
// won (a point in the world, or a label on screen) to the counter's icon, and the counter shows
// it when it lands. Whoever pays credits the wallet at once, as before; only the label waits, so
// a player sees the total add up coin by coin. Flights run in game time. One per scene.
#include <vector>

#include "platform/core/Math.h"
#include "platform/data/Prototype.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class RectTransform;
class TotalCoinText;

class CoinFlight : public Component, public SceneSingleton<CoinFlight> {
 public:
  static void Describe(TypeBuilder<CoinFlight>& t);
  void Awake() override;
  void Update() override;

  /// Sends `coins` from a point in the world, as the main camera shows it, as one icon. Call it
  /// before the coins are credited: the counter holds them back until the icon lands.
  void LaunchFromWorld(const Vec3& world, int coins);
  /// Sends `coins` from the centre of a user-interface node as `icons` icons (at most `coins`),
  /// one after another over `seconds`, each carrying its share. Call it before crediting them;
  /// the first `alreadyHeld` of them the counter holds back already.
  void LaunchFromUi(const Node& from, int coins, int icons, float seconds, int alreadyHeld = 0);
  /// Coins launched that the counter does not show yet.
  int InFlight() const;
  /// Lands every flight now.
  void LandAll();

  /// The counter that shows the coins when they land.
  Ref<TotalCoinText> _counter;
  /// Where they fly to: the counter's icon.
  Ref<RectTransform> _target;
  /// What flies: the coin icon.
  TemplateRef _coinPref;
  float _flightSeconds = 0.55f;

 private:
  struct Flight {
    Ref<Node> node;
    Vec2 from{0}, to{0};
    float delay = 0, time = 0;
    int coins = 0;
  };
  /// Starts one icon at `from` (canvas units of the counter's canvas).
  void Launch(const Vec2& from, int coins, float delay, int hold);
  void Land(Flight& f);
  /// The counter's canvas node and its rect, or false without one.
  bool CanvasRect(Node*& canvas, Vec2& origin, float& scale) const;

  std::vector<Flight> _flights;
};

}  // namespace sky

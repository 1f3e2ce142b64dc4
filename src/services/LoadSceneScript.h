#pragma once
// The loading screen: fills its progress bar in three speed stages over about three seconds of
// game time, then asks for the game scene, in every frame until the load takes it away.
#include <string>

#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/ProgressBar.h"

namespace sky {

class LoadSceneScript : public Component {
 public:
  /// Fill levels at which the speed changes.
  static constexpr float _period1 = 0.1f;
  static constexpr float _period2 = 0.3f;
  /// Fill per second below _period1, below _period2, and below 1.
  static constexpr float speed1 = 0.1f;
  static constexpr float speed2 = 0.3f;
  static constexpr float speed3 = 0.5f;

  /// The scene opened when no other is named in the data.
  static constexpr const char* kDefaultFirstGameScene = "GameScene";

  static void Describe(TypeBuilder<LoadSceneScript>& t);
  void Update() override;

  /// The fill level, from 0 to a little over 1.
  float Amount() const { return _amount; }

 private:
  Ref<ProgressBar> _progressBar;
  std::string _firstGameSceneName = kDefaultFirstGameScene;
  float _amount = 0;
};

}  // namespace sky

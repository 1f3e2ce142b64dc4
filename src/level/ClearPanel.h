#pragma once
// The panel shown when a level is cleared: the reward label, the next button and the "×2 coins"
// offer. It starts hidden in the scene data; the level driver shows and hides it. The offer shows
// while a rewarded ad of slot 0 can be shown (always in hide mode) and the deployment allows it;
// its grant pays the level's reward once more, and then it goes.
#include "platform/fx/AudioSource.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace sky {

class ClearPanel : public Component {
 public:
  static void Describe(TypeBuilder<ClearPanel>& t);

  /// Shows `count` as "+{count}" (plain digits, no grouping) and remembers it in GemCount.
  void SetCount(int count);
  int GemCount() const { return _gemCount; }
  Button* NextButton() const { return NextBtn.Get(); }
  Button* BonusButton() const { return BonusBtn.Get(); }
  /// Whether the offer has paid since the panel was last shown.
  bool BonusGranted() const { return _bonusGranted; }
  /// The coins the offer's grant paid since the panel was last shown (0 without a grant).
  int BonusCoins() const { return _bonusCoins; }

  /// Wires the offer the first time the panel shows.
  void Awake() override;
  /// The offer's button handler: shows the rewarded ad.
  void OnBonusButton();

  /// Shows or hides the panel's node (recorded in the trace as a panel switch); showing it plays
  /// its sound.
  void Show();
  void Hide();
  bool IsShown() const;

  Ref<Button> NextBtn;
  Ref<Button> BonusBtn;
  /// The jingle of a cleared level (optional).
  Ref<AudioSource> _se;

 private:
  /// Shows the offer when it can be taken, hides it otherwise.
  void RefreshBonus();
  void OnBonusGranted();

  Ref<Text> _gemCountText;
  int _gemCount = 0;
  bool _bonusGranted = false;
  int _bonusCoins = 0;
};

}  // namespace sky

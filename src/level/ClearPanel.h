#pragma once
// The panel shown when a level is cleared: the reward label, the next button and the "×2 coins"
// offer. It starts hidden in the scene data; the level driver shows and hides it. The offer shows
// while a rewarded ad of slot 0 can be shown (always in hide mode) and the deployment allows it;
// its grant pays the level's reward once more, and then it goes.
//
// The reward reads as coins beside the coin icon, with the part already collected as gems on a
// note below it ("16 already in"). After the offer paid, the amount reads the doubled reward. On
// the next button the rest drains into the coin counter: coins fly from the panel's icon to the
// counter, which counts up as they land, while the note counts what is in; then the panel goes.
#include <functional>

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
  /// Notes the part of the reward the player already has, collected as gems ("16 already in";
  /// nothing for 0).
  void SetAlreadyIn(int coins);
  /// Sends `rest` coins (and what the offer paid) into the coin counter over `_drainSeconds` and
  /// then runs `done` once. Call it before crediting `rest`: the counter shows the coins as they
  /// land. The buttons are off meanwhile. False, with `done` never run, when there is nothing to
  /// drain into (no drain time, no counter, the panel hidden): the caller goes on at once.
  bool Drain(int rest, std::function<void()> done);
  bool IsDraining() const { return static_cast<bool>(_onDrained); }
  void Update() override;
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

  /// Shows the amount the panel pays: the reward, and what the offer paid on top.
  void ShowAmount();
  void EndDrain();

  Ref<Text> _gemCountText;
  Ref<Text> _gemNoteText;
  float _drainSeconds = 0;
  int _gemCount = 0;
  int _alreadyIn = 0;
  int _bonusHeld = 0;
  bool _bonusAdShowing = false;  // the offer's ad is up: its close restarts the interstitial clock  // bonus coins the
                                 // counter holds back until the drain
  int _drainTotal = 0;
  float _drainLeft = 0;
  std::function<void()> _onDrained;
  bool _bonusGranted = false;
  int _bonusCoins = 0;
};

}  // namespace sky

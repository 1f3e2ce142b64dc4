#pragma once
// The panel shown when a level is cleared: the reward label and the next button. It starts
// hidden in the scene data; the level driver shows and hides it.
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

  /// Shows or hides the panel's node (recorded in the trace as a panel switch).
  void Show();
  void Hide();
  bool IsShown() const;

  Ref<Button> NextBtn;

 private:
  Ref<Text> _gemCountText;
  int _gemCount = 0;
};

}  // namespace sky

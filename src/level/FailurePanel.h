#pragma once
// The panel shown when a level fails, with the retry button. It starts hidden in the scene data;
// the level driver shows and hides it.
#include "platform/fx/AudioSource.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"

namespace sky {

class FailurePanel : public Component {
 public:
  static void Describe(TypeBuilder<FailurePanel>& t);

  Button* RetryButton() const { return RetryBtn.Get(); }

  /// Shows or hides the panel's node (recorded in the trace as a panel switch); showing it plays
  /// its sound.
  void Show();
  void Hide();
  bool IsShown() const;

  Ref<Button> RetryBtn;
  /// The jingle of a failed level (optional).
  Ref<AudioSource> _se;
};

}  // namespace sky

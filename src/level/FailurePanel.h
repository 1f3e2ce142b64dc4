#pragma once
// The panel shown when a level fails, with the retry button. It starts hidden in the scene data;
// the level driver shows and hides it.
#include <string>

#include "platform/fx/AudioSource.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"

namespace sky {

class Text;

class FailurePanel : public Component {
 public:
  static void Describe(TypeBuilder<FailurePanel>& t);

  Button* RetryButton() const { return RetryBtn.Get(); }
  /// Shows the panel with `reason` in place of its message, until it is shown without one.
  void ShowReason(const std::string& reason);
  /// Shows the panel with a message for how far the player got (0 to 1 of the level).
  void ShowProgress(float progress);
  /// That message: "So close!" only near the end, and how much of the level was done.
  static std::string ProgressMessage(float progress);

  /// Shows or hides the panel's node (recorded in the trace as a panel switch); showing it plays
  /// its sound.
  void Show();
  void Hide();
  bool IsShown() const;

  Ref<Button> RetryBtn;
  /// The jingle of a failed level (optional).
  Ref<AudioSource> _se;
  /// The message under the title (optional).
  Ref<Text> _messageText;

 private:
  /// Shows the panel's node and plays its sound, the message as it is.
  void Switch();

  std::string _authoredMessage;
  bool _messageReplaced = false;
};

}  // namespace sky

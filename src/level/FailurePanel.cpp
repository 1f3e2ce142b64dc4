/*
 * Lends the panel's message text to a custom reason and gives it back: ShowReason saves the
 * authored message before overwriting it, and Hide restores it, so a later plain Show has the
 * original wording.
 */
#include "level/FailurePanel.h"

#include "level/ResultPanelSwitch.h"
#include "platform/scene/Node.h"
#include "platform/ui/Text.h"

namespace sky {

void FailurePanel::Describe(TypeBuilder<FailurePanel>& t) {
  t.Field("RetryBtn", &FailurePanel::RetryBtn, Required())
      .Field("_se", &FailurePanel::_se)
      .Field("_messageText", &FailurePanel::_messageText)
      .Operation("Show", &FailurePanel::Show)
      .Operation("Hide", &FailurePanel::Hide);
}

void FailurePanel::Show() {
  // Read before the switch, so a repeated Show on a visible panel does not replay the sound.
  const bool wasShown = IsShown();
  SwitchPanel(*this, "FailurePanel", true);
  if (!wasShown)
    if (AudioSource* sound = _se.Get()) sound->Play();
}
void FailurePanel::Hide() {
  if (_messageReplaced && _messageText) _messageText->SetText(_authoredMessage);
  _messageReplaced = false;
  SwitchPanel(*this, "FailurePanel", false);
}

void FailurePanel::ShowReason(const std::string& reason) {
  if (_messageText) {
    // A second reason given before Hide must not be saved as the authored message.
    if (!_messageReplaced) _authoredMessage = _messageText->GetText();
    _messageReplaced = true;
    _messageText->SetText(reason);
  }
  Show();
}
bool FailurePanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky

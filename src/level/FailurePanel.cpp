/*
 * Shows the failure panel with either its authored message or a reason put in its place. Show and
 * ShowReason settle the text first and both end in Switch; ShowProgress builds its reason and goes
 * through ShowReason.
 */
#include "level/FailurePanel.h"

#include <algorithm>
#include <cmath>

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
  // Shown without a reason: the authored message, whatever the last showing said.
  if (_messageReplaced && _messageText) _messageText->SetText(_authoredMessage);
  _messageReplaced = false;
  Switch();
}

void FailurePanel::Switch() {
  // Read before the switch, which would otherwise hide the difference: the jingle plays only when
  // the panel was hidden, so a new reason on a visible panel changes the text silently.
  const bool wasShown = IsShown();
  SwitchPanel(*this, "FailurePanel", true);
  if (!wasShown)
    if (AudioSource* sound = _se.Get()) sound->Play();
}

void FailurePanel::Hide() { SwitchPanel(*this, "FailurePanel", false); }

void FailurePanel::ShowReason(const std::string& reason) {
  if (_messageText) {
    // Saved on the first replacement only; a second reason in a row would otherwise store the
    // first one as the authored message.
    if (!_messageReplaced) _authoredMessage = _messageText->GetText();
    _messageReplaced = true;
    _messageText->SetText(reason);
  }
  Switch();
}
std::string FailurePanel::ProgressMessage(float progress) {
  // NaN and infinities count as 0, since clamp lets NaN through and converting it to int is
  // undefined.
  const float p = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
  // Whole percents, rounded down so 99.6 % never reads as done.
  const int percent = static_cast<int>(std::floor(p * 100.0f));
  // The words follow the unrounded fraction: 0.599 reads "Halfway there! 59 % done".
  const char* words = p >= 0.85f   ? "So close!"
                      : p >= 0.6f  ? "Almost there!"
                      : p >= 0.35f ? "Halfway there!"
                                   : "Keep going!";
  return std::string(words) + " " + std::to_string(percent) + " % done";
}

void FailurePanel::ShowProgress(float progress) { ShowReason(ProgressMessage(progress)); }

bool FailurePanel::IsShown() const { return GetNode().ActiveInHierarchy(); }

}  // namespace sky

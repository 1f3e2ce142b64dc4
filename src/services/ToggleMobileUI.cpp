#include "services/ToggleMobileUI.h"

#include <cmath>

#include "platform/tween/Tween.h"

namespace sky {

void ToggleMobileUI::Describe(TypeBuilder<ToggleMobileUI>& t) {
  t.Field("backgroundImage", &ToggleMobileUI::backgroundImage)
      .Field("handle", &ToggleMobileUI::handle)
      .Operation("SwitchToggle", &ToggleMobileUI::SwitchToggle);
}

void ToggleMobileUI::Start() {
  if (RectTransform* knob = handle.Get()) handlePosX = std::fabs(knob->AnchoredPosition().x);
  isStarted = true;
  UpdateToggle(0);
}

void ToggleMobileUI::SetValue(bool value) {
  Value = value;
  if (isStarted) UpdateToggle(0);
}

void ToggleMobileUI::SwitchToggle() {
  Value = !Value;
  // Before the first frame the knob's travel is unknown; Start shows the new state.
  if (isStarted) UpdateToggle(SWITCH_DURATION);
  // Handlers added while this runs hear the next change, not this one.
  OnValueChanged.Invoke(Value);
}

void ToggleMobileUI::UpdateToggle(float duration) {
  const Color color = Value ? ON_BG_COLOR : OFF_BG_COLOR;
  const float posX = Value ? handlePosX : -handlePosX;
  // A press during an animation: the old one jumps to its end, so the two never mix.
  sequence.Complete();
  sequence = Sequence::Create(GetEngine());
  if (Image* image = backgroundImage.Get()) {
    Ref<Image> target(image);
    sequence.Append(Tween::ColorTo([target] { return target->GetColor(); }, [target](Color c) { target->SetColor(c); },
                                   color, duration)
                        .SetLink(*image));
  }
  if (RectTransform* knob = handle.Get()) {
    Ref<RectTransform> target(knob);
    sequence.Join(Tween::AnchorPosX([target] { return target->AnchoredPosition().x; },
                                    [target](float x) {
                                      target->SetAnchoredPosition({x, target->AnchoredPosition().y});
                                    },
                                    posX, duration * 0.5f)
                      .SetLink(*knob));
  }
  if (duration <= 0) sequence.Complete();
}

}  // namespace sky

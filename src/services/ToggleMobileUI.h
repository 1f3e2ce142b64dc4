#pragma once
// An animated on/off switch: a background that turns green or light grey and a knob that slides
// to +handlePosX (on) or -handlePosX (off). Inert until its first frame, when the knob's travel
// is read from its authored anchored position.
#include "platform/core/Math.h"
#include "platform/rx/Event.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/tween/Sequence.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace sky {

class ToggleMobileUI : public Component {
 public:
  static constexpr Color OFF_BG_COLOR{0.92f, 0.92f, 0.92f, 1.0f};
  static constexpr Color ON_BG_COLOR{0.2f, 0.84f, 0.3f, 1.0f};
  static constexpr float SWITCH_DURATION = 0.36f;

  static void Describe(TypeBuilder<ToggleMobileUI>& t);
  /// Reads the knob's travel and shows the current Value at once.
  void Start() override;

  /// Sets Value without animation and without raising OnValueChanged.
  void SetValue(bool value);
  /// The switch's button handler: flips Value, animates, then raises OnValueChanged.
  void SwitchToggle();

  Ref<Image> backgroundImage;
  Ref<RectTransform> handle;
  /// The state; true is on.
  bool Value = true;
  float handlePosX = 0;
  /// The animation started by the last UpdateToggle.
  Sequence sequence;
  /// Handlers of a new state, called in the order added; starts with one that does nothing.
  Event<bool> OnValueChanged{[](bool) {}};
  bool isStarted = false;

 private:
  /// Animates to the current Value over `duration` (0: at once), completing any running one.
  void UpdateToggle(float duration);
};

}  // namespace sky

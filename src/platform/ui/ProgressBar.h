#pragma once
// A bar that shows a fraction from 0 to 1 by stretching its fill rect across its own rect.
#include <utility>

#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/RectTransform.h"

namespace sky {

class ProgressBar : public Component {
 public:
  static void Describe(TypeBuilder<ProgressBar>& t);
  void Awake() override { SetValue(_value); }

  float Value() const { return _value; }
  /// Clamps to [0, 1] (a NaN counts as 0) and shows the fraction at once.
  void SetValue(float fraction);
  void SetFill(Ref<RectTransform> fill) {
    _fill = std::move(fill);
    SetValue(_value);
  }

 private:
  Ref<RectTransform> _fill;
  float _value = 0;
};

}  // namespace sky

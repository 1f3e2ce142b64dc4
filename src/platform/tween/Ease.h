#pragma once
// Easing curves: progress 0..1 in, eased progress out (0 at 0, 1 at 1; Back and Elastic
// overshoot in between).
namespace sky {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InSine,
  OutSine,
  InOutSine,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  OutBounce,
  OutElastic,
};

/// The tweens' default when none is set.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

/// Eased progress at `t` (clamped to 0..1).
float Evaluate(Ease ease, float t);

}  // namespace sky

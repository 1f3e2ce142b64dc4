#pragma once
// The root of a screen-space user interface. Its rect covers the screen, measured in canvas units:
// the reference resolution scaled to the window, blending the width and height ratios by
// `_matchWidthOrHeight` (0 width, 1 height) in log space; turned on its side for a screen turned
// the other way. It keeps inside the engine's safe area. Canvases stack by `_sortOrder`: higher
// ones draw above and take pointer input first. A modal canvas (a full-screen overlay) keeps
// every pointer and scripted click from the canvases below it while it is active. The bottom of
// the screen that the UI system reserves (a banner) is left out of every canvas's rect except
// those that cover it.
#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/RectTransform.h"

namespace sky {

class Canvas : public Component {
 public:
  static void Describe(TypeBuilder<Canvas>& t);
  void Awake() override;

  int SortOrder() const { return _sortOrder; }
  void SetSortOrder(int order) { _sortOrder = order; }
  Vec2 ReferenceResolution() const { return {_referenceWidth, _referenceHeight}; }
  bool Modal() const { return _modal; }
  void SetModal(bool modal) { _modal = modal; }
  /// Whether this canvas lays out over the reserved bottom of the screen too.
  bool CoversReservedArea() const { return _coversReservedArea; }
  void SetCoversReservedArea(bool on) { _coversReservedArea = on; }

  /// A screen turned the other way than the reference (landscape for a portrait canvas) holds at
  /// least this many times the reference's short side in canvas units across its short side.
  static constexpr float kTurnedShortSide = 4.0f / 3.0f;
  /// Screen pixels per canvas unit: the width and height ratios blended by `match`.
  static float ScaleFor(const Vec2& screen, const Vec2& reference, float match);
  /// ScaleFor, but a screen turned the other way than the reference (landscape for a portrait
  /// canvas) is measured against the reference turned too, and holds kTurnedShortSide times
  /// the reference's short side across its own: what a canvas uses.
  static float TurnedScaleFor(const Vec2& screen, const Vec2& reference, float match);
  float ScaleFactor(const Vec2& screen) const;
  /// The canvas rect in canvas units.
  UiRect Rect(const Vec2& screen) const;

 private:
  int _sortOrder = 0;
  float _referenceWidth = 1080;
  float _referenceHeight = 1920;
  float _matchWidthOrHeight = 0.5f;
  bool _modal = false;
  bool _coversReservedArea = false;
};

}  // namespace sky

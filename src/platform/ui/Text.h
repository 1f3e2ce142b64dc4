#pragma once
// A user-interface text label, drawn inside its node's rect at the alignment's point of the rect.
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Font.h"

namespace sky {

class Text : public Component {
 public:
  static void Describe(TypeBuilder<Text>& t);

  const std::string& GetText() const { return _text; }
  /// A new text is recorded in the trace as {"type":"text","node":PATH,"text":...}, so tests read
  /// what the player reads.
  void SetText(std::string text);
  /// Line height in canvas units.
  float FontSize() const { return _fontSize; }
  void SetFontSize(float s) { _fontSize = s; }
  const Color& GetColor() const { return _color; }
  void SetColor(const Color& c) { _color = c; }
  TextAlignment Alignment() const { return _alignment; }
  void SetAlignment(TextAlignment a) { _alignment = a; }

 private:
  std::string _text;
  float _fontSize = 48;
  Color _color{0.1f, 0.1f, 0.12f, 1};
  TextAlignment _alignment = TextAlignment::MiddleCenter;
};

}  // namespace sky

#pragma once
// A text label in the world: glyphs laid in the node's local xy plane, reading along +x with +y
// up, seen from the -z side (the side a camera in front of it looks from).
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Font.h"

namespace sky {

class TextMesh : public Component {
 public:
  static void Describe(TypeBuilder<TextMesh>& t);

  const std::string& Text() const { return _text; }
  /// A new text is recorded in the trace like a user-interface label's.
  void SetText(std::string text);
  const Color& GetColor() const { return _color; }
  void SetColor(const Color& c) { _color = c; }
  /// Height of a line of text in world units (before the node's scale).
  float CharacterSize() const { return _characterSize; }
  void SetCharacterSize(float s) { _characterSize = s; }
  /// Which point of the text block sits on the node's origin.
  TextAlignment Alignment() const { return _alignment; }
  void SetAlignment(TextAlignment a) { _alignment = a; }

 private:
  std::string _text;
  float _characterSize = 1;
  Color _color{1, 1, 1, 1};
  TextAlignment _alignment = TextAlignment::MiddleCenter;
};

}  // namespace sky

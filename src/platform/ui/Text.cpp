/*
 * Describes a label's four fields; SetFontSize does not itself apply the range given here.
 */
#include "platform/ui/Text.h"

namespace sky {

void Text::Describe(TypeBuilder<Text>& t) {
  t.Field("_text", &Text::_text)
      .Field("_fontSize", &Text::_fontSize, Range(1, 1000))
      .Field("_color", &Text::_color)
      .Field("_alignment", &Text::_alignment);
}

}  // namespace sky

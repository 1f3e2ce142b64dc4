/*
 * Registers the label's text, size, colour and alignment as fields, with size ranged 0 to 1000.
 */
#include "platform/render/TextMesh.h"

namespace sky {

void TextMesh::Describe(TypeBuilder<TextMesh>& t) {
  t.Field("_text", &TextMesh::_text)
      .Field("_characterSize", &TextMesh::_characterSize, Range(0, 1000))
      .Field("_color", &TextMesh::_color)
      .Field("_alignment", &TextMesh::_alignment);
}

}  // namespace sky

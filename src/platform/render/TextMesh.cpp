/*
 * Registers the label's fields by name and reports changes of its text to the engine's trace.
 */
#include "platform/render/TextMesh.h"

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void TextMesh::Describe(TypeBuilder<TextMesh>& t) {
  t.Field("_text", &TextMesh::_text)
      .Field("_characterSize", &TextMesh::_characterSize, Range(0, 1000))
      .Field("_color", &TextMesh::_color)
      .Field("_alignment", &TextMesh::_alignment);
}

void TextMesh::SetText(std::string text) {
  // Setting an unchanged text stops here, so repeated calls add no trace entries.
  if (text == _text) return;
  _text = std::move(text);
  Trace& trace = GetEngine().trace;
  if (trace.Enabled()) trace.Emit("text", {{"node", GetNode().Path()}, {"text", _text}});
}

}  // namespace sky

/*
 * Describes a label's stored fields and replaces its text, tracing the change when the trace is
 * enabled.
 */
#include "platform/ui/Text.h"

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace sky {

void Text::Describe(TypeBuilder<Text>& t) {
  t.Field("_text", &Text::_text)
      .Field("_fontSize", &Text::_fontSize, Range(1, 1000))
      .Field("_color", &Text::_color)
      .Field("_alignment", &Text::_alignment);
}

void Text::SetText(std::string text) {
  // Setting the same text again adds no trace record.
  if (text == _text) return;
  _text = std::move(text);
  Trace& trace = GetEngine().trace;
  if (trace.Enabled()) trace.Emit("text", {{"node", GetNode().Path()}, {"text", _text}});
}

}  // namespace sky

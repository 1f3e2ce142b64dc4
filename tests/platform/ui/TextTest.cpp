#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/TextMesh.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Text.h"

namespace sky {
namespace {

// Labels on screen and in the world: each new text is one trace event naming the node; setting
// the text it already shows records nothing.
TEST(Text, EveryNewTextIsTracedWithItsNode) {
  Engine engine;
  engine.trace.Capture();
  Node& canvas = engine.scene.CreateNode("Canvas");
  Text& label = engine.scene.CreateNode("Amount", &canvas).AddComponent<Text>();
  TextMesh& sign = engine.scene.CreateNode("Sign").AddComponent<TextMesh>();
  label.SetText("+64");
  label.SetText("+64");
  sign.SetText(
      "\xC3\x97"
      "2");
  label.SetText("");
  label.SetText("+128");

  std::vector<std::pair<std::string, std::string>> seen;
  for (const TraceRecord& r : engine.trace.RecordsOfType("text")) seen.emplace_back(r.Str("node"), r.Str("text"));
  const std::vector<std::pair<std::string, std::string>> want = {{"Canvas/Amount", "+64"},
                                                                 {"Sign",
                                                                  "\xC3\x97"
                                                                  "2"},
                                                                 {"Canvas/Amount", ""},
                                                                 {"Canvas/Amount", "+128"}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(label.GetText(), "+128");
}

}  // namespace
}  // namespace sky

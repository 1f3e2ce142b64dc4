/*
 * Parses short input scripts from strings and checks three outcomes: the events handed out for a
 * given frame, the message a bad line produces, and the state an engine is left in after a
 * scripted run. A script is parsed once and then asked for its input frame by frame. The last test
 * hands one to a driver, which plays it into an engine.
 */
#include <gtest/gtest.h>

#include "platform/host/InputScript.h"
#include "platform/host/SimDriver.h"

namespace sky {
namespace {

TEST(InputScript, DeliversEventsAtTheirFrames) {
  std::string error;
  // A # starts a comment on a line of its own, after an event, or glued to the last number as in
  // "20#". Frame 3 holds two events, which must come out in the order written.
  auto script = InputScript::Parse(
      "# steer\n3 down 10 20 # the finger lands\n3 drag 30 20\n5 up 30 20#\n7 click Canvas/Play\n9 background # away\n",
      "s.txt", error);
  ASSERT_TRUE(script) << error;
  FrameInput in;
  script->Deliver(3, in);
  ASSERT_EQ(in.pointers.size(), 2u);
  EXPECT_EQ(in.pointers[1].phase, PointerPhase::Drag);
  EXPECT_EQ(in.pointers[1].position, Vec2(30, 20));
  in.Clear();
  script->Deliver(7, in);
  EXPECT_EQ(in.clicks, std::vector<std::string>{"Canvas/Play"});
  // Frame 9 was not delivered above, so this comes from the parsed text and not from playback.
  EXPECT_EQ(script->LastFrame(), 9);
}

TEST(InputScript, BadLinesNameFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"x down 1 2\n", "s.txt:1: expected a frame number"},
      {"1 down 1\n", "s.txt:1: \"down\" needs x and y"},
      {"\n2 jump\n", "s.txt:2: unknown event \"jump\""},
      {"1 up 1 2 3 4\n", "s.txt:1: unexpected \"4\""},
      {"1 up 1 2 x\n", "s.txt:1: \"up\": the pointer id is not a number"},
      {"1 screen 540\n", "s.txt:1: \"screen\" needs a width and a height from 1 to 16384"},
      // Numbers past their ranges: a screen no framebuffer takes, a frame no run reaches.
      {"1 screen 1e9 1e9\n", "s.txt:1: \"screen\" needs a width and a height from 1 to 16384"},
      {"1 screen nan 100\n", "s.txt:1: \"screen\" needs a width and a height"},
      {"99999999999999 down 1 2\n", "s.txt:1: expected a frame number from 1 to 1000000000"},
      {"1 down 1e30 2\n", "s.txt:1: \"down\": x and y must lie within +-1000000"},
      {"1 drag 1 -inf\n", "s.txt:1: \"drag\""},
      {"1 up 1 2 -2\n", "s.txt:1: \"up\": the pointer id must be from -1 to 1000"},
      {"1 up 1 2 99999999999\n", "s.txt:1: \"up\": the pointer id is not a number"},
      {"1 click\n", "s.txt:1: \"click\" needs a UI node path"},
      {"1 insets 0 0 10\n", "s.txt:1: \"insets\" needs left, top, right and bottom pixels of 0 or more"},
      {"1 insets 0 -1 0 0\n", "s.txt:1: \"insets\" needs left, top, right and bottom pixels of 0 or more"},
      {"1 insets 0 nan 0 0\n", "s.txt:1: \"insets\" needs left, top, right and bottom pixels of 0 or more"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(InputScript::Parse(c.text, "s.txt", error)) << c.text;
    // A substring is enough, so a case may give just the start of its message.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

class PauseProbe : public Component {
 public:
  std::vector<bool> pauses;
  void OnApplicationPause(bool p) override { pauses.push_back(p); }
};

TEST(SimDriver, RunsScriptedDeviceEventsAtAFixedFrameTime) {
  Engine engine;
  auto& probe = engine.scene.CreateNode("p").AddComponent<PauseProbe>();
  std::string error;
  SimOptions o;
  o.frames = 10;
  // Both pause events act within their own frame: game time advances in frame 1 and in frames 4 to
  // 10, which makes 8 of the 10.
  o.script = InputScript::Parse("2 background\n4 foreground\n6 offline\n", "s", error);
  SimDriver(engine).Run(o);
  // Going offline adds no entry here; it shows in the engine's online flag alone.
  EXPECT_EQ(probe.pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(engine.online);
  EXPECT_EQ(engine.time.FrameCount(), 10);
  // Frames 2 and 3 are spent in the background: they count, but game time stands still.
  EXPECT_NEAR(engine.time.GameTime(), 8 / 60.0, 1e-6);
}

}  // namespace
}  // namespace sky

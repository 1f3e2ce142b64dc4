#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/scene/Engine.h"
#include "platform/sdk/Haptics.h"

namespace sky {
namespace {

struct RumbleLog {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* log = static_cast<RumbleLog*>(userdata);
  // SDL stops a timed rumble with a call of zeros; only the taps count.
  if (low == 0 && high == 0) return 0;
  ++log->calls;
  log->low = low;
  log->high = high;
  return 0;
}

bool Rumbled(const TraceRecord& r) { return r.Flag("rumble"); }

int AttachPad(RumbleLog& log) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = "test pad";
  desc.userdata = &log;
  desc.Rumble = RecordRumble;
  return SDL_JoystickAttachVirtualEx(&desc);
}

// The stand-in looks for a controller on every tap: none, then one plugged in, then unplugged.
TEST(Haptics, TapsRumbleTheControllerThatIsConnectedAndAreTracedAlways) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  Engine engine;
  engine.headless = false;
  engine.trace.Capture();
  auto& haptics = engine.Get<Haptics>();
  haptics.LightImpact();

  RumbleLog log;
  const int index = AttachPad(log);
  ASSERT_GE(index, 0) << SDL_GetError();
  haptics.LightImpact();
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.low, Haptics::kLightLow);
  EXPECT_EQ(log.high, Haptics::kLightHigh);

  SDL_JoystickDetachVirtual(index);
  haptics.LightImpact();
  EXPECT_EQ(log.calls, 1);

  const auto lines = engine.trace.RecordsOfType("haptic");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FALSE(Rumbled(lines[0])) << lines[0];
  EXPECT_TRUE(Rumbled(lines[1])) << lines[1];
  EXPECT_FALSE(Rumbled(lines[2])) << lines[2];
  EXPECT_EQ(haptics.ImpactCount(), 3);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A headless run feels nothing even with a controller attached, so its trace never depends on
// the machine; taps are still counted and traced.
TEST(Haptics, HeadlessTapsRumbleNothing) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  RumbleLog log;
  const int index = AttachPad(log);
  ASSERT_GE(index, 0) << SDL_GetError();
  Engine engine;
  engine.trace.Capture();
  auto& haptics = engine.Get<Haptics>();
  haptics.LightImpact();
  haptics.LightImpact();
  EXPECT_EQ(log.calls, 0);
  const auto lines = engine.trace.RecordsOfType("haptic");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(Rumbled(lines[0])) << lines[0];
  EXPECT_EQ(haptics.ImpactCount(), 2);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace sky

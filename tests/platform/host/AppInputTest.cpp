/*
 * Checks how window events turn into the pointer and device events of a FrameInput. Handle
 * translates mouse, finger and focus events at once, while arrow keys are only remembered there
 * and move their pointer in Tick, which is given the elapsed seconds. Requests such as quitting
 * wait inside AppInput until they are taken.
 */
#include <gtest/gtest.h>

#include "platform/host/AppInput.h"
#include "platform/ui/PointerEvents.h"

namespace sky {
namespace {

// Mouse positions are window points counted from the top left; finger positions are fractions of
// the window, from 0 to 1.
AppEvent Ev(AppEventType t, Vec2 p = {0, 0}, std::int64_t id = 0) {
  AppEvent e;
  e.type = t;
  e.position = p;
  e.id = id;
  return e;
}
AppEvent Key(AppEventType t, AppKey k, bool repeat = false) {
  AppEvent e;
  e.type = t;
  e.key = k;
  e.repeat = repeat;
  return e;
}

TEST(AppInput, MouseAndTouchBecomePointersInDrawablePixelsFromTheBottomLeft) {
  AppInput in;
  in.SetGeometry({540, 960}, {1080, 1920});  // a HiDPI window: two pixels per point
  FrameInput out;
  in.Handle(Ev(AppEventType::MouseMove, {5, 5}), out);  // no button held: no hover events
  in.Handle(Ev(AppEventType::MouseDown, {10, 20}), out);
  in.Handle(Ev(AppEventType::MouseDown, {10, 20}), out);  // a second button press is not a second down
  in.Handle(Ev(AppEventType::MouseMove, {30, 20}), out);
  in.Handle(Ev(AppEventType::MouseUp, {600, -5}), out);  // released outside the window: clamped
  in.Handle(Ev(AppEventType::FingerDown, {0.5f, 0.25f}, 77), out);
  in.Handle(Ev(AppEventType::FingerDown, {0.1f, 0.9f}, 78), out);
  in.Handle(Ev(AppEventType::FingerUp, {0.5f, 0.25f}, 77), out);
  // Eight events give six pointers, as the idle move and the repeated press are dropped.
  ASSERT_EQ(out.pointers.size(), 6u);
  const PointerEvent& down = out.pointers[0];
  EXPECT_EQ(down.phase, PointerPhase::Down);
  // Scaled first, then flipped: x = 10 * 2 = 20 and y = 1920 - 20 * 2 = 1880. The release further
  // down would land on (1200, 1930) without the clamp.
  EXPECT_EQ(down.position, Vec2(20, 1880));
  EXPECT_EQ(out.pointers[1].phase, PointerPhase::Drag);
  EXPECT_EQ(out.pointers[1].position, Vec2(60, 1880));
  EXPECT_EQ(out.pointers[2].phase, PointerPhase::Up);
  EXPECT_EQ(out.pointers[2].position, Vec2(1080, 1920));
  // 0.5 * 1080 = 540 and 1920 - 0.25 * 1920 = 1440.
  EXPECT_EQ(out.pointers[3].position, Vec2(540, 1440));
  EXPECT_NE(out.pointers[3].pointerId, out.pointers[4].pointerId) << "each finger is its own pointer";
  EXPECT_NE(out.pointers[3].pointerId, 0) << "and none is the mouse";
  EXPECT_EQ(out.pointers[5].pointerId, out.pointers[3].pointerId);
  EXPECT_EQ(out.pointers[5].phase, PointerPhase::Up);
}

TEST(AppInput, ArrowKeysDragTheKeyboardPointer) {
  AppInput in;
  in.SetGeometry({540, 960}, {540, 960});
  FrameInput out;
  in.Handle(Key(AppEventType::KeyDown, AppKey::Right), out);
  in.Tick(0.1f, out);  // the press, where a finger would steer
  in.Tick(0.1f, out);
  in.Handle(Key(AppEventType::KeyDown, AppKey::Right, true), out);  // key repeat changes nothing
  in.Handle(Key(AppEventType::KeyDown, AppKey::Left), out);
  in.Tick(0.1f, out);  // both held: no movement
  in.Handle(Key(AppEventType::KeyUp, AppKey::Right), out);
  in.Tick(0.5f, out);
  in.Handle(Key(AppEventType::KeyUp, AppKey::Left), out);
  in.Tick(0.1f, out);
  in.Tick(0.1f, out);  // nothing held, nothing pressed: quiet
  // The speed is in window widths per second, so a step is 0.1 s of travel across 540 pixels. The
  // 0.5 s tick with only Left held covers five steps, ending at 270 - 4 * step.
  const float step = AppInput::kKeySteerSpeed * 540 * 0.1f;
  struct Want {
    PointerPhase phase;
    float x;
  };
  // Six ticks give five events: the first only presses at the middle, 540 / 2 = 270, and the
  // release repeats the last place without moving.
  const Want want[] = {{PointerPhase::Down, 270},
                       {PointerPhase::Drag, 270 + step},
                       {PointerPhase::Drag, 270 + step},
                       {PointerPhase::Drag, 270 + step - 5 * step},
                       {PointerPhase::Up, 270 + step - 5 * step}};
  ASSERT_EQ(out.pointers.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(out.pointers[i].phase, want[i].phase) << i;
    EXPECT_NEAR(out.pointers[i].position.x, want[i].x, 1e-3f) << i;
    EXPECT_EQ(out.pointers[i].position.y, 960 * 0.3f);
    EXPECT_EQ(out.pointers[i].pointerId, kKeyboardPointerId);
  }
}

TEST(AppInput, FocusLossAndMinimisingReportOneBackgroundAndOneForeground) {
  AppInput in;
  FrameInput out;
  in.Handle(Ev(AppEventType::MouseDown, {100, 100}), out);
  // No Tick runs before focus is lost, so this key adds no pointer event of its own.
  in.Handle(Key(AppEventType::KeyDown, AppKey::Left), out);
  in.Handle(Ev(AppEventType::FocusLost), out);
  in.Handle(Ev(AppEventType::Minimized), out);
  EXPECT_TRUE(in.InBackground());
  in.Handle(Ev(AppEventType::Restored), out);
  in.Handle(Ev(AppEventType::FocusGained), out);
  ASSERT_EQ(out.device.size(), 2u);
  EXPECT_EQ(out.device[0].type, DeviceEventType::Background);
  EXPECT_EQ(out.device[1].type, DeviceEventType::Foreground);
  // The held button is let go off screen (no click), and the held key no longer steers.
  ASSERT_EQ(out.pointers.size(), 2u);
  EXPECT_EQ(out.pointers[1].phase, PointerPhase::Up);
  EXPECT_LT(out.pointers[1].position.x, 0);
  // Emptied so that what follows comes from Tick alone; a key still held would press here.
  out.Clear();
  in.Tick(0.1f, out);
  EXPECT_TRUE(out.pointers.empty());
}

TEST(AppInput, WindowRequestsAreTakenOnce) {
  AppInput in;
  FrameInput out;
  in.Handle(Key(AppEventType::KeyDown, AppKey::Fullscreen), out);
  in.Handle(Key(AppEventType::KeyDown, AppKey::Screenshot), out);
  in.Handle(Ev(AppEventType::Quit), out);
  // Taking a request clears that one only: the screenshot and the quit are still pending after the
  // fullscreen toggle is gone.
  EXPECT_TRUE(in.TakeFullscreenToggle());
  EXPECT_FALSE(in.TakeFullscreenToggle());
  EXPECT_TRUE(in.TakeScreenshot());
  EXPECT_TRUE(in.TakeQuit());
  EXPECT_FALSE(in.TakeQuit());
}

}  // namespace
}  // namespace sky

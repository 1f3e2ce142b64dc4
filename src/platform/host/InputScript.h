#pragma once
// Scripts of pointer and device events for the headless driver, one event per line:
//   <frame> down|drag|up <x> <y> [<pointer id>]   pointer in screen pixels, (0, 0) at the bottom
//                                                  left; the id is 0 when left out
//   <frame> click <ui/node/path>     a click on a UI node
//   <frame> background|foreground|offline|online
//   <frame> screen <width> <height>  the screen is this many pixels from that frame on
//   <frame> insets <left> <top> <right> <bottom>  the screen's safe-area insets in pixels
// '#' starts a comment, at the start of a line or after an event; blank lines are ignored.
// Every number has a range (InputScript::kMax...): a line outside it is refused, naming it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Input.h"
#include "platform/scene/Engine.h"

namespace sky {

class InputScript {
 public:
  /// The last frame a script may name: the same cap as the command line's --frames.
  static constexpr std::int64_t kMaxFrame = 1000000000LL;
  /// Pointer coordinates, in screen pixels, lie within +-kMaxCoordinate (beyond any screen, so a
  /// drag may leave it).
  static constexpr float kMaxCoordinate = 1000000.0f;
  /// Screens are at most this many pixels a side (what a GL framebuffer is sure to take).
  static constexpr float kMaxScreenSide = 16384.0f;
  /// Pointer ids run from kMinPointerId to kMaxPointerId (play records fingers as 1 to 1000).
  static constexpr int kMinPointerId = -1;
  static constexpr int kMaxPointerId = 1000;

  /// The largest script (or replay) read: far beyond a recorded hour, and a bound on what a
  /// device or a pipe that never ends can make the game hold.
  static constexpr std::size_t kMaxBytes = 64u << 20;

  /// Parses a script; on failure returns nullopt and sets `error` to one line naming file:line.
  static std::optional<InputScript> Load(const std::string& path, std::string& error);
  /// Reads a script or a replay whole, at most kMaxBytes; false with a one-line `error`.
  static bool ReadText(const std::string& path, const std::string& what, std::string& text, std::string& error);
  static std::optional<InputScript> Parse(const std::string& text, const std::string& name, std::string& error);

  /// Appends the events of `frame` to `input`.
  void Deliver(std::int64_t frame, FrameInput& input) const;
  /// The screen size set at `frame`, if the script sets one there.
  std::optional<Vec2> ScreenAt(std::int64_t frame) const;
  /// The safe-area insets set at `frame`, if the script sets them there.
  std::optional<Engine::Insets> InsetsAt(std::int64_t frame) const;
  std::int64_t LastFrame() const { return _events.empty() ? 0 : _events.rbegin()->first; }

 private:
  std::map<std::int64_t, FrameInput> _events;
  std::map<std::int64_t, Vec2> _screens;
  std::map<std::int64_t, Engine::Insets> _insets;
};

}  // namespace sky

/*
 * Reads a text script of input events and hands them back frame by frame. Load gets the text
 * through ReadText and passes it to Parse, which checks one line at a time and stops at the first
 * bad one, so the caller gets a whole script or none. Parse sorts the lines into three maps keyed
 * by frame: input events, screen sizes and insets. Deliver, ScreenAt and InsetsAt then look up
 * exactly the frame asked for, so a size or insets set earlier must be kept by the caller.
 */
#include "platform/host/InputScript.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace sky {

bool InputScript::ReadText(const std::string& path, const std::string& what, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  // The last chunk is usually short: read() then fails but gcount() is above 0, so its bytes are
  // still appended, and the next pass ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxBytes) {
      error = what + " " + path + " is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
      return false;
    }
  }
  // Reaching the end sets only eofbit and failbit; badbit means a real read error, so a partly
  // read text is not passed off as whole.
  if (in.bad()) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  return true;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadText(path, "input script", text, error)) return std::nullopt;
  return Parse(text, path, error);
}

std::optional<InputScript> InputScript::Parse(const std::string& text, const std::string& name, std::string& error) {
  InputScript script;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    std::istringstream words(line);
    long long frame = -1;
    std::string verb;
    auto fail = [&](const std::string& why) {
      error = name + ":" + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    if (!(words >> frame) || frame < 1 || frame > kMaxFrame)
      return fail("expected a frame number from 1 to " + std::to_string(kMaxFrame));
    if (!(words >> verb)) return fail("expected an event after the frame number");
    // Creates the frame's entry even for "screen" and "insets" lines, so LastFrame() counts those
    // frames as well. Lines naming the same frame share the entry and add to it in script order.
    FrameInput& at = script._events[frame];
    if (verb == "down" || verb == "drag" || verb == "up") {
      float x = 0, y = 0;
      if (!(words >> x >> y)) return fail("\"" + verb + "\" needs x and y");
      // Stated as the negation of being in range, so a NaN, which fails both comparisons, is
      // refused too.
      if (!(std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate))
        return fail("\"" + verb + "\": x and y must lie within +-" + std::to_string(static_cast<int>(kMaxCoordinate)));
      int id = 0;
      // Skipping blanks first tells a missing id from a bad one: "5 down 10 20" is at its end here
      // and keeps id 0, while "5 down 10 20 x" is refused.
      if (!(words >> std::ws).eof() && !(words >> id)) return fail("\"" + verb + "\": the pointer id is not a number");
      if (id < kMinPointerId || id > kMaxPointerId)
        return fail("\"" + verb + "\": the pointer id must be from " + std::to_string(kMinPointerId) + " to " +
                    std::to_string(kMaxPointerId));
      const PointerPhase phase =
          verb == "down" ? PointerPhase::Down : (verb == "drag" ? PointerPhase::Drag : PointerPhase::Up);
      at.pointers.push_back({phase, {x, y}, id});
    } else if (verb == "click") {
      std::string path;
      if (!(words >> path)) return fail("\"click\" needs a UI node path");
      at.clicks.push_back(path);
    } else if (verb == "screen") {
      float w = 0, h = 0;
      if (!(words >> w >> h) || !(w >= 1 && h >= 1 && w <= kMaxScreenSide && h <= kMaxScreenSide))
        return fail("\"screen\" needs a width and a height from 1 to " +
                    std::to_string(static_cast<int>(kMaxScreenSide)));
      // Unlike events, a second size for the same frame replaces the first.
      script._screens[frame] = {w, h};
    } else if (verb == "insets") {
      Engine::Insets in;
      if (!(words >> in.left >> in.top >> in.right >> in.bottom) ||
          !(in.left >= 0 && in.top >= 0 && in.right >= 0 && in.bottom >= 0 && in.left < 1e6f && in.top < 1e6f &&
            in.right < 1e6f && in.bottom < 1e6f))
        return fail("\"insets\" needs left, top, right and bottom pixels of 0 or more");
      script._insets[frame] = in;
    } else if (verb == "background") {
      at.device.push_back({DeviceEventType::Background});
    } else if (verb == "foreground") {
      at.device.push_back({DeviceEventType::Foreground});
    } else if (verb == "offline") {
      at.device.push_back({DeviceEventType::Offline});
    } else if (verb == "online") {
      at.device.push_back({DeviceEventType::Online});
    } else {
      return fail("unknown event \"" + verb + "\"");
    }
    std::string extra;
    if (words >> extra) return fail("unexpected \"" + extra + "\"");
  }
  return script;
}

std::optional<Vec2> InputScript::ScreenAt(std::int64_t frame) const {
  const auto it = _screens.find(frame);
  if (it == _screens.end()) return std::nullopt;
  return it->second;
}

std::optional<Engine::Insets> InputScript::InsetsAt(std::int64_t frame) const {
  const auto it = _insets.find(frame);
  if (it == _insets.end()) return std::nullopt;
  return it->second;
}

// Adds to whatever `input` already holds and clears nothing. Order is kept within each list, but
// not between a click and a pointer event of the same frame.
void InputScript::Deliver(std::int64_t frame, FrameInput& input) const {
  auto it = _events.find(frame);
  if (it == _events.end()) return;
  const FrameInput& ev = it->second;
  input.pointers.insert(input.pointers.end(), ev.pointers.begin(), ev.pointers.end());
  input.device.insert(input.device.end(), ev.device.begin(), ev.device.end());
  input.clicks.insert(input.clicks.end(), ev.clicks.begin(), ev.clicks.end());
}

}  // namespace sky

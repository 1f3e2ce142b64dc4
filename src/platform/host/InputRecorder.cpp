/*
 * Writes the engine's input as text, one line per event, each starting with its frame number.
 * Screen size and insets are written only when they differ from the last ones recorded, so a line
 * holds until the next of its kind. Record and Comment do nothing until Open has succeeded.
 */
#include "platform/host/InputRecorder.h"

#include "platform/core/FloatText.h"

namespace sky {

bool InputRecorder::Open(const std::string& path, std::string& error) {
  _out.open(path, std::ios::trunc);
  if (!_out) {
    error = "cannot write " + path;
    return false;
  }
  _path = path;
  // Forgets the values of an earlier recording, so a new file gets its own screen line at the
  // first frame with a nonzero size.
  _screen = {0, 0};
  _safe = {};
  return true;
}

std::string InputRecorder::Number(float value) { return FloatToText(value); }

void InputRecorder::Record(std::int64_t frame, const FrameInput& input, const Vec2& screen,
                           const Engine::Insets& safe) {
  if (!_out.is_open()) return;
  const std::string at = std::to_string(frame) + " ";
  bool wrote = false;
  // Size and insets come before the frame's events, whose positions depend on them.
  if (screen != _screen) {
    _screen = screen;
    _out << at << "screen " << Number(screen.x) << ' ' << Number(screen.y) << '\n';
    wrote = true;
  }
  if (!(safe == _safe)) {
    _safe = safe;
    _out << at << "insets " << Number(safe.left) << ' ' << Number(safe.top) << ' ' << Number(safe.right) << ' '
         << Number(safe.bottom) << '\n';
    wrote = true;
  }
  for (const DeviceEvent& d : input.device) {
    const char* verb = d.type == DeviceEventType::Background   ? "background"
                       : d.type == DeviceEventType::Foreground ? "foreground"
                       : d.type == DeviceEventType::Offline    ? "offline"
                                                               : "online";
    _out << at << verb << '\n';
    wrote = true;
  }
  for (const PointerEvent& p : input.pointers) {
    const char* verb = p.phase == PointerPhase::Down ? "down" : p.phase == PointerPhase::Drag ? "drag" : "up";
    _out << at << verb << ' ' << Number(p.position.x) << ' ' << Number(p.position.y);
    // Pointer 0, the mouse, is left out; a missing id stands for it.
    if (p.pointerId != 0) _out << ' ' << p.pointerId;
    _out << '\n';
    wrote = true;
  }
  for (const std::string& path : input.clicks) {
    _out << at << "click " << path << '\n';
    wrote = true;
  }
  // Flushed per frame with input, so a later crash does not lose those lines; frames without any
  // cost no write.
  if (wrote) _out.flush();
}

void InputRecorder::Comment(const std::string& text) {
  if (!_out.is_open()) return;
  _out << "# " << text << '\n';
  _out.flush();
}

bool InputRecorder::Close() {
  if (!_out.is_open()) return true;
  _out.flush();
  // An earlier failed write leaves the stream in a failed state, so it shows up here too. Closing
  // can fail as well and is checked separately.
  const bool ok = static_cast<bool>(_out);
  _out.close();
  return ok && !_out.fail();
}

}  // namespace sky

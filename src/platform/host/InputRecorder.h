#pragma once
// Writes the input of every game step as an input script (see InputScript.h), so a run played in
// a window can be played again headless, step for step. Lines starting with '#' carry what the
// script format has no event for (the run's seed, its data version, its results); a script
// reader skips them. Every line is flushed as it is written, so a run that crashes still leaves
// its input up to the crash.
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/core/Input.h"
#include "platform/scene/Engine.h"

namespace sky {

class InputRecorder {
 public:
  /// Creates `path`; false with a one-line reason in `error`.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return _out.is_open(); }
  const std::string& Path() const { return _path; }

  /// The input about to reach step `frame`, on a screen of `screen` pixels with `safe` insets:
  /// one line per event, and a "screen" or "insets" line whenever those differ from the last
  /// ones written (insets of 0 go unwritten until they change).
  void Record(std::int64_t frame, const FrameInput& input, const Vec2& screen, const Engine::Insets& safe = {});
  /// Writes "# " + `text` as a line of its own.
  void Comment(const std::string& text);
  /// Closes the file; false if anything was lost on the way (a full disk).
  bool Close();

  /// `value` as the shortest text that reads back as the same float.
  static std::string Number(float value);

 private:
  std::ofstream _out;
  std::string _path;
  Vec2 _screen{0, 0};
  Engine::Insets _safe;
};

}  // namespace sky

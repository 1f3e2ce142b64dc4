#pragma once
// The log: info, warning and error lines to stderr, to a log file in the user dir, to the trace,
// and to any capture that a test holds open.
#include <string>
#include <string_view>
#include <vector>

namespace sky {

enum class LogLevel { Info, Warning, Error };

namespace Log {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);

/// Adds `dir`/skychain.log as a sink; returns false if it cannot be opened.
bool OpenFile(const std::string& dir);
/// Lines below this level do not reach stderr (they still reach the file, trace and captures).
void SetConsoleLevel(LogLevel level);
}  // namespace Log

struct LogLine {
  LogLevel level;
  std::string message;
};

/// Records every log line written while it lives (tests).
/// While one lives, log lines reach stderr, the log file and captures but not the trace: for
/// lines of bookkeeping that lands at frames the network decides (uploads), which would make the
/// trace of a run differ from one run to the next, and for worker threads, which must never write
/// to the main thread's trace. Applies to the thread that makes it.
class LogOutsideTrace {
 public:
  LogOutsideTrace();
  ~LogOutsideTrace();
  LogOutsideTrace(const LogOutsideTrace&) = delete;
  LogOutsideTrace& operator=(const LogOutsideTrace&) = delete;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return _lines; }
  /// Number of lines at `level` whose message contains `text`.
  int Count(LogLevel level, std::string_view text) const;
  bool Contains(std::string_view text) const;
  void Clear() { _lines.clear(); }
  void Add(LogLevel level, std::string_view message) { _lines.push_back({level, std::string(message)}); }

 private:
  std::vector<LogLine> _lines;
};

}  // namespace sky

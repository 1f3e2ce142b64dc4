/*
 * Passes each line in turn to the stderr logger, the log file if one is open, the live captures
 * and the current trace. The loggers and the capture list live in one shared state object, while
 * the count that holds lines back from the trace is kept per thread. Captures add and remove
 * themselves as they are made and destroyed.
 */
#include "platform/core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/core/Trace.h"

namespace sky {
namespace {

struct LogState {
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  std::vector<LogCapture*> captures;
  LogState() {
    console = std::make_shared<spdlog::logger>("skychain", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    console->set_pattern("[%l] %v");
    console->set_level(spdlog::level::info);
  }
};

// LogOutsideTrace scopes alive on this thread.
thread_local int untraced = 0;

// Built on the first call, so the console logger is ready even for a line written while other
// statics are being initialised.
LogState& State() {
  static LogState state;
  return state;
}

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

const char* Name(LogLevel l) {
  switch (l) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

}  // namespace

namespace Log {

void Write(LogLevel level, std::string_view message) {
  auto& s = State();
  // The message goes in as an argument, not as the format string, so braces in it are printed as
  // they stand.
  s.console->log(ToSpd(level), "{}", message);
  if (s.file) s.file->log(ToSpd(level), "{}", message);
  for (auto* c : s.captures) c->Add(level, message);
  if (untraced > 0) return;
  if (Trace* t = Trace::Current()) t->Emit("log", {{"level", Name(level)}, {"msg", message}});
}

void Info(std::string_view m) { Write(LogLevel::Info, m); }
void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
void Error(std::string_view m) { Write(LogLevel::Error, m); }

bool OpenFile(const std::string& dir) {
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/skychain.log");
    auto logger = std::make_shared<spdlog::logger>("skychain-file", sink);
    logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e [%l] %v");
    // Flushes after each line at info or above, so the file is current even if the process dies
    // soon after.
    logger->flush_on(spdlog::level::info);
    // Reached only once the sink has opened: a failure throws before this and leaves any earlier
    // file logger in place.
    State().file = logger;
    return true;
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
}

void SetConsoleLevel(LogLevel level) { State().console->set_level(ToSpd(level)); }

}  // namespace Log

// A count, not a flag, so scopes can nest: when the inner of two ends, the count is 1 and the
// trace stays off.
LogOutsideTrace::LogOutsideTrace() { ++untraced; }
LogOutsideTrace::~LogOutsideTrace() { --untraced; }

LogCapture::LogCapture() { State().captures.push_back(this); }
LogCapture::~LogCapture() {
  auto& c = State().captures;
  // Removes this pointer wherever it stands, so captures may end in any order; left in the list,
  // it would dangle at the next Write.
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

int LogCapture::Count(LogLevel level, std::string_view text) const {
  return static_cast<int>(std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& l) {
    return l.level == level && l.message.find(text) != std::string::npos;
  }));
}

bool LogCapture::Contains(std::string_view text) const {
  return std::any_of(_lines.begin(), _lines.end(),
                     [&](const LogLine& l) { return l.message.find(text) != std::string::npos; });
}

}  // namespace sky

#pragma once
// The durable event log of one analytics SDK: `<dir>/<name>.jsonl`, one JSON object per line,
// appended with one write each, so an event is in the file before the call that sent it returns
// and a killed process loses nothing it already sent. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

namespace sky {

/// The id of this installation of the game: made once (random, UUID form) and kept in
/// `<dir>/installation-id`; the same for every SDK. "" when `dir` is "" or cannot be written.
std::string AnalyticsInstallationId(const std::string& dir);

class AnalyticsLog {
 public:
  /// Opens (creating `dir` as needed) `<dir>/<name>.jsonl` for appending. A line left half
  /// written by a crash is cut off; numbering goes on after the last whole line. With `dir` ""
  /// nothing is written and Append only builds the line.
  AnalyticsLog(const std::string& dir, std::string name, std::string installId);
  ~AnalyticsLog();
  AnalyticsLog(const AnalyticsLog&) = delete;
  AnalyticsLog& operator=(const AnalyticsLog&) = delete;

  /// Appends one event: `fields` are the event's own JSON members ("\"event\":...") that go after
  /// the installation id and the sequence number; game and wall time go last. Returns the line
  /// (without its newline).
  const std::string& Append(std::string_view fields, double gameTime);

  /// The sequence number the next event gets (1 on a fresh installation).
  std::int64_t NextSeq() const { return _nextSeq; }
  /// The file, or "" when nothing is written.
  const std::string& Path() const { return _path; }
  const std::string& Name() const { return _name; }

 private:
  void Recover();

  std::string _name;
  std::string _installId;
  std::string _path;
  int _fd = -1;
  std::int64_t _nextSeq = 1;
  bool _writeFailed = false;
  std::string _line;
};

}  // namespace sky

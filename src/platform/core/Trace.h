#pragma once
// The trace sink: one JSON object per line for every notable event (log lines, animation requests,
// layer changes, preference writes, SDK calls...). Off unless a stream is attached.
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sky {

using TraceValue = std::variant<std::int64_t, double, bool, std::string>;

struct TraceField {
  std::string_view key;
  TraceValue value;
  TraceField(std::string_view k, std::string_view v) : key(k), value(std::string(v)) {}
  TraceField(std::string_view k, const char* v) : key(k), value(std::string(v)) {}
  TraceField(std::string_view k, const std::string& v) : key(k), value(v) {}
  TraceField(std::string_view k, int v) : key(k), value(std::int64_t{v}) {}
  TraceField(std::string_view k, std::int64_t v) : key(k), value(v) {}
  TraceField(std::string_view k, std::size_t v) : key(k), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string_view k, float v) : key(k), value(double{v}) {}
  TraceField(std::string_view k, double v) : key(k), value(v) {}
  TraceField(std::string_view k, bool v) : key(k), value(v) {}
};

/// Appends `s` as a quoted JSON string to `out`.
void AppendJsonString(std::string& out, std::string_view s);

/// One captured event as a record: what tests read, rather than the JSON text.
struct TraceRecord {
  std::int64_t frame = 0;
  double t = 0;
  std::string type;
  /// In the order emitted.
  std::vector<std::pair<std::string, TraceValue>> fields;

  /// The field's value; nullptr when there is none.
  const TraceValue* Find(std::string_view key) const;
  /// The field as text, integer, number (integers too) or flag; "", 0, 0 or false when it is
  /// absent or of another kind.
  std::string Str(std::string_view key) const;
  std::int64_t Int(std::string_view key) const;
  double Num(std::string_view key) const;
  bool Flag(std::string_view key) const;
  /// Whether every given field is present with that value (numbers compare by value, so 6 and
  /// 6.0 match).
  bool Has(std::initializer_list<TraceField> expected) const;
  /// The line this record was written as.
  std::string Json() const;
  bool operator==(const TraceRecord&) const = default;
};

/// Prints the record's JSON line (assertion messages).
std::ostream& operator<<(std::ostream& out, const TraceRecord& r);

class Trace {
 public:
  /// The trace of the running engine, if any (the log feeds it).
  static Trace* Current() { return _current; }
  static void SetCurrent(Trace* t) { _current = t; }

  /// Writes to a file (truncated); returns false if it cannot be opened.
  bool OpenFile(const std::string& path);
  /// Writes to a stream the caller keeps alive (std::cout for "-").
  void OpenStream(std::ostream& out);
  /// Keeps every event in memory as a record, for tests.
  void Capture();
  /// Flushes and detaches the stream; false if a line could not be written to it.
  bool Close();

  bool Enabled() const { return _out != nullptr || _capturing; }
  /// Frame number and game time stamped on every line; set by the frame driver.
  void SetClock(std::int64_t frame, double gameTime) {
    _frame = frame;
    _time = gameTime;
  }

  void Emit(std::string_view type, std::initializer_list<TraceField> fields);
  /// The events captured so far, oldest first.
  const std::vector<TraceRecord>& Records() const { return _records; }
  /// Captured events whose type is `type`.
  std::vector<TraceRecord> RecordsOfType(std::string_view type) const;

 private:
  std::unique_ptr<std::ofstream> _file;
  std::ostream* _out = nullptr;
  bool _capturing = false;
  std::vector<TraceRecord> _records;
  std::int64_t _frame = 0;
  double _time = 0;
  std::string _line;
  static inline Trace* _current = nullptr;
};

}  // namespace sky

/*
 * Turns events into JSON lines on a stream, records in memory, or both. Emit stamps an event with
 * the clock last given to SetClock and drops it when neither output is on. A record's Json is
 * built by the same helpers as the streamed line, so the two texts agree. Close detaches the
 * outputs but leaves the captured records readable.
 */
#include "platform/core/Trace.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace sky {

void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would otherwise compare below
        // 0x20. They are copied unchanged, so UTF-8 stays UTF-8.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

static void AppendNumber(std::string& out, double v) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  // Six significant digits: 1234567.0 is written as 1.23457e+06, while a captured record keeps the
  // full double.
  std::snprintf(buf, sizeof buf, "%.6g", v);
  out += buf;
}

bool Trace::OpenFile(const std::string& path) {
  // Opened in a local first, so a failure leaves the current output attached.
  auto file = std::make_unique<std::ofstream>(path, std::ios::trunc);
  if (!*file) return false;
  _file = std::move(file);
  _out = _file.get();
  return true;
}

void Trace::OpenStream(std::ostream& out) { _out = &out; }
void Trace::Capture() { _capturing = true; }

bool Trace::Close() {
  // A failed write leaves the stream failed, so this one check covers every line.
  const bool written = !_out || _out->flush();
  _out = nullptr;
  _file.reset();
  _capturing = false;
  return written;
}

namespace {

void AppendValue(std::string& out, const TraceValue& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Bool needs its own branch: the fallback, meant for integers, would print 1 or 0.
        if constexpr (std::is_same_v<V, std::string>)
          AppendJsonString(out, v);
        else if constexpr (std::is_same_v<V, bool>)
          out += v ? "true" : "false";
        else if constexpr (std::is_same_v<V, double>)
          AppendNumber(out, v);
        else
          out += std::to_string(v);
      },
      value);
}

void AppendHead(std::string& out, std::int64_t frame, double t, std::string_view type) {
  out += "{\"frame\":";
  out += std::to_string(frame);
  out += ",\"t\":";
  AppendNumber(out, t);
  out += ",\"type\":";
  AppendJsonString(out, type);
}

void AppendField(std::string& out, std::string_view key, const TraceValue& value) {
  out.push_back(',');
  AppendJsonString(out, key);
  out.push_back(':');
  AppendValue(out, value);
}

// A bool is not a number here, so Num gives 0 for a flag.
std::optional<double> AsNumber(const TraceValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return std::nullopt;
}

}  // namespace

void Trace::Emit(std::string_view type, std::initializer_list<TraceField> fields) {
  if (!Enabled()) return;
  if (_capturing) {
    TraceRecord r{_frame, _time, std::string(type), {}};
    r.fields.reserve(fields.size());
    // The field's key is only a view, which may end with the call, so the record takes its own
    // copy.
    for (const auto& f : fields) r.fields.emplace_back(std::string(f.key), f.value);
    _records.push_back(std::move(r));
  }
  if (!_out) return;
  // Cleared rather than made anew, so the buffer's capacity serves later events.
  _line.clear();
  AppendHead(_line, _frame, _time, type);
  for (const auto& f : fields) AppendField(_line, f.key, f.value);
  _line += "}\n";
  _out->write(_line.data(), static_cast<std::streamsize>(_line.size()));
}

std::vector<TraceRecord> Trace::RecordsOfType(std::string_view type) const {
  std::vector<TraceRecord> out;
  for (const auto& r : _records)
    if (r.type == type) out.push_back(r);
  return out;
}

// With a repeated key the first field wins, and the typed getters and Has inherit that.
const TraceValue* TraceRecord::Find(std::string_view key) const {
  for (const auto& [k, v] : fields)
    if (k == key) return &v;
  return nullptr;
}

std::string TraceRecord::Str(std::string_view key) const {
  const TraceValue* v = Find(key);
  const auto* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string();
}

std::int64_t TraceRecord::Int(std::string_view key) const {
  const TraceValue* v = Find(key);
  // No conversion: a field holding 6.0 gives 0 here, though Num reads an integer field.
  const auto* i = v ? std::get_if<std::int64_t>(v) : nullptr;
  return i ? *i : 0;
}

double TraceRecord::Num(std::string_view key) const {
  const TraceValue* v = Find(key);
  return v ? AsNumber(*v).value_or(0.0) : 0.0;
}

bool TraceRecord::Flag(std::string_view key) const {
  const TraceValue* v = Find(key);
  const auto* b = v ? std::get_if<bool>(v) : nullptr;
  return b && *b;
}

bool TraceRecord::Has(std::initializer_list<TraceField> expected) const {
  for (const auto& e : expected) {
    const TraceValue* v = Find(e.key);
    if (!v) return false;
    const auto a = AsNumber(*v), b = AsNumber(e.value);
    // Two numbers compare as doubles, so integers beyond 2^53 that round alike match. Otherwise
    // the kind must agree as well: true does not match 1.
    if (a && b ? *a != *b : *v != e.value) return false;
  }
  return true;
}

std::string TraceRecord::Json() const {
  std::string out;
  AppendHead(out, frame, t, type);
  for (const auto& [k, v] : fields) AppendField(out, k, v);
  out.push_back('}');
  return out;
}

std::ostream& operator<<(std::ostream& out, const TraceRecord& r) { return out << r.Json(); }

}  // namespace sky

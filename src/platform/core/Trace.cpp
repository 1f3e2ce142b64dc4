#include "platform/core/Trace.h"

#include <cmath>
#include <cstdio>

namespace sky {

void AppendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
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
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  out += buf;
}

bool Trace::OpenFile(const std::string& path) {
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

void Trace::Emit(std::string_view type, std::initializer_list<TraceField> fields) {
  if (!Enabled()) return;
  _line.clear();
  _line += "{\"frame\":";
  _line += std::to_string(_frame);
  _line += ",\"t\":";
  AppendNumber(_line, _time);
  _line += ",\"type\":";
  AppendJsonString(_line, type);
  for (const auto& f : fields) {
    _line.push_back(',');
    AppendJsonString(_line, f.key);
    _line.push_back(':');
    std::visit(
        [this](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) AppendJsonString(_line, v);
          else if constexpr (std::is_same_v<V, bool>) _line += v ? "true" : "false";
          else if constexpr (std::is_same_v<V, double>) AppendNumber(_line, v);
          else _line += std::to_string(v);
        },
        f.value);
  }
  _line.push_back('}');
  if (_capturing) _captured.push_back(_line);
  if (_out) {
    _line.push_back('\n');
    _out->write(_line.data(), static_cast<std::streamsize>(_line.size()));
  }
}

std::vector<std::string> Trace::CapturedOfType(std::string_view type) const {
  std::string needle = ",\"type\":";
  AppendJsonString(needle, type);
  std::vector<std::string> out;
  for (const auto& l : _captured)
    if (l.find(needle) != std::string::npos) out.push_back(l);
  return out;
}

}  // namespace sky

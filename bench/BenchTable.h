#pragma once
// Rows of the `make bench` table: a bench program given `--table FILE` appends one JSON object
// per line, a figure beside a floor measured in the same run, so that a noisy machine moves both.
// scripts/bench-table.py reads the lines, prints the table and writes bench.json.
//
//   {"group":"...","name":"...","figure":F,"unit":"...","floor_name":"...","floor":X,
//    "ratio":F/X,"goal":"text or empty","ok":true|false|null,"rounds":N,"min":..,"median":..}
//
// `min` and `median` are of the figure's rounds; `figure` is the median.
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sky::bench {

/// The samples of one measured quantity, one per round.
struct Samples {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  int Rounds() const { return static_cast<int>(values.size()); }
  double Min() const { return values.empty() ? NAN : *std::min_element(values.begin(), values.end()); }
  double Max() const { return values.empty() ? NAN : *std::max_element(values.begin(), values.end()); }
  double Median() const {
    if (values.empty()) return NAN;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }
};

struct Row {
  std::string group;
  std::string name;
  std::string unit;
  Samples figure;
  std::string floorName;
  double floor = NAN;
  std::string goal;        // "" for none
  std::optional<bool> ok;  // nullopt: no goal
};

/// The text of `s` as a JSON string literal.
inline std::string JsonString(const std::string& s) {
  std::string out = "\"";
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
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

/// A number as JSON (null for what JSON cannot hold).
inline std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

/// The machine's load average over the last minute, NaN where it cannot be read: a busy machine
/// moves the figures, so each row says how busy it was.
inline double LoadAverage() {
  double load = NAN;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = NAN;
    std::fclose(f);
  }
  return load;
}

/// CPU time of the calling thread in microseconds: unlike the wall clock it leaves out the time
/// the thread waits for a core, which on a shared machine is most of the noise.
inline double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

inline std::string RowJson(const Row& r) {
  const double figure = r.figure.Median();
  const double ratio = r.floor != 0 ? figure / r.floor : NAN;
  return "{\"group\":" + JsonString(r.group) + ",\"name\":" + JsonString(r.name) + ",\"figure\":" + JsonNumber(figure) +
         ",\"unit\":" + JsonString(r.unit) + ",\"floor_name\":" + JsonString(r.floorName) +
         ",\"floor\":" + JsonNumber(r.floor) + ",\"ratio\":" + JsonNumber(ratio) + ",\"goal\":" + JsonString(r.goal) +
         ",\"ok\":" + (r.ok ? (*r.ok ? "true" : "false") : "null") +
         ",\"rounds\":" + std::to_string(r.figure.Rounds()) + ",\"min\":" + JsonNumber(r.figure.Min()) +
         ",\"median\":" + JsonNumber(figure) + ",\"load\":" + JsonNumber(LoadAverage()) +
         ",\"cores\":" + std::to_string(std::thread::hardware_concurrency()) + "}";
}

/// Appends the rows to `path`, one line each; false (with a line on stderr) if it cannot.
inline bool AppendRows(const std::string& path, const std::vector<Row>& rows) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) {
    std::fprintf(stderr, "bench: cannot append to table file %s\n", path.c_str());
    return false;
  }
  for (const Row& r : rows) std::fprintf(f, "%s\n", RowJson(r).c_str());
  const bool written = std::fclose(f) == 0;
  if (!written) std::fprintf(stderr, "bench: cannot write table file %s\n", path.c_str());
  return written;
}

/// `text` as a whole number from `lo` to `hi` in `out`; false, with the line
/// "PROGRAM: FLAG: expected a whole number from LO to HI, got "TEXT"", when it is not one.
template <class Int>
bool ParseWhole(const char* program, std::string_view flag, std::string_view text, Int lo, Int hi, Int& out) {
  Int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) {
    std::fprintf(stderr, "%s: %.*s: expected a whole number from %lld to %lld, got \"%.*s\"\n", program,
                 static_cast<int>(flag.size()), flag.data(), static_cast<long long>(lo), static_cast<long long>(hi),
                 static_cast<int>(text.size()), text.data());
    return false;
  }
  out = v;
  return true;
}

/// `PROGRAM --goals` prints how many goals the program's table rows carry and ends it (true): when
/// the program fails, `make bench` counts that many goals as not met, so a failed run never
/// shrinks the count of goals.
inline bool PrintGoalCount(int argc, char** argv, int goals) {
  if (argc != 2 || std::string_view(argv[1]) != "--goals") return false;
  std::printf("%d\n", goals);
  return true;
}

/// The table flags of a program that otherwise runs Google Benchmark: `--table FILE` and
/// `--rounds R` (1 to 1000, default 5); other flags are left to the benchmark library. False,
/// with a line naming `program` and the flag, on a missing or bad value.
struct TableArgs {
  std::string table;  // empty: no --table, run the benchmarks
  int rounds = 5;
};
inline bool ParseTableArgs(const char* program, int argc, char** argv, TableArgs& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--table" && arg != "--rounds") continue;
    if (i + 1 == argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", program, argv[i]);
      return false;
    }
    const char* value = argv[++i];
    if (arg == "--table") {
      out.table = value;
      continue;
    }
    if (!ParseWhole(program, "--rounds", value, 1, 1000, out.rounds)) return false;
  }
  return true;
}

}  // namespace sky::bench

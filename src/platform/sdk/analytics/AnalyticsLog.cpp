/*
 * Keeps numbered JSON events in an append-only file and makes the random id that marks the
 * installation. Opening the file leads straight to Recover, which trims a torn last line and takes
 * the next number from the last whole one, so numbering is ready before the first Append. Append
 * builds the line in a reused buffer, writes it through the descriptor kept open, and cuts the
 * file back if the write fails. A descriptor of -1 means that lines are built but not stored.
 */
#include "platform/sdk/analytics/AnalyticsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/core/UserDir.h"

namespace sky {
namespace {

// Wants 32 hex digits in either case with dashes at 8, 13, 18 and 23; the version and variant bits
// are not checked.
bool ValidId(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string NewUuid() {
  std::random_device rd;
  std::uint8_t b[16];
  for (auto& x : b) x = static_cast<std::uint8_t>(rd());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);  // variant 1
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

// write may take only part of the data, so the loop goes on from where it stopped. On false, errno
// is that of the failed write and some bytes may already be in the file.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The quotes are included, so the caller adds none. The remainder by 1000 leaves the milliseconds
// within the second: 1234567 gives 567.
void AppendWallTime(std::string& out) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\"", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  out += buf;
}

}  // namespace

std::string AnalyticsInstallationId(const std::string& dir) {
  if (dir.empty()) return "";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = dir + "/installation-id";
  {
    std::string text, error;
    if (ReadRegularFile(path, 4096, text, error)) {
      std::istringstream in(text);
      std::string id;
      // A damaged id is not an error: control falls through and a new one replaces it.
      if (in >> id && ValidId(id)) return id;
    }
  }
  // Written aside and renamed, so a crash never leaves a half id that would split one player in two.
  std::string id = NewUuid();
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << id << "\n";
    if (!out.flush()) {
      Log::Error("analytics: cannot write " + tmp + "; events carry no installation id");
      return "";
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    Log::Error("analytics: cannot keep " + path + ": " + ec.message());
    return "";
  }
  return id;
}

AnalyticsLog::AnalyticsLog(const std::string& dir, std::string name, std::string installId)
    : _name(std::move(name)), _installId(std::move(installId)) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  _path = dir + "/" + _name + ".jsonl";
  // Without blocking, and only a regular file: a FIFO in its place would hold every event's write.
  _fd = ::open(_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
  struct stat st {};
  if (_fd >= 0 && (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(_fd);
    _fd = -1;
    errno = EINVAL;
    Log::Error("analytics: " + _path + " is not a regular file; events are not kept");
    _path.clear();
    return;
  }
  if (_fd < 0) {
    Log::Error("analytics: cannot open " + _path + ": " + std::strerror(errno) + "; events are not kept");
    _path.clear();
    return;
  }
  Recover();
}

AnalyticsLog::~AnalyticsLog() {
  if (_fd >= 0) ::close(_fd);
}

void AnalyticsLog::Recover() {
  struct stat st {};
  if (::fstat(_fd, &st) != 0 || st.st_size == 0) return;
  // The last whole line holds the last sequence number; only the tail is read.
  const off_t size = st.st_size;
  // A 70000-byte file is read from offset 4464, so the tail may begin in the middle of a line.
  off_t start = size > 65536 ? size - 65536 : 0;
  std::string tail(static_cast<size_t>(size - start), '\0');
  if (::pread(_fd, tail.data(), tail.size(), start) != static_cast<ssize_t>(tail.size())) return;
  if (tail.back() != '\n') {
    const auto lastNl = tail.rfind('\n');
    if (lastNl == std::string::npos && start > 0) return;  // no line fits the tail: leave the file be
    // For a tail of "A\nB" the newline is at 1, so 2 bytes stay and B is cut; with no newline in a
    // file read from its start, nothing stays.
    const size_t keepInTail = lastNl == std::string::npos ? 0 : lastNl + 1;
    Log::Warning("analytics: " + _path + " ended in a half-written line; it is dropped");
    if (::ftruncate(_fd, start + static_cast<off_t>(keepInTail)) != 0)
      Log::Error("analytics: cannot trim " + _path + ": " + std::strerror(errno));
    tail.resize(keepInTail);
  }
  if (tail.empty()) return;
  tail.pop_back();
  const auto prevNl = tail.rfind('\n');
  const std::string_view last = std::string_view(tail).substr(prevNl == std::string::npos ? 0 : prevNl + 1);
  // The first match is the log's own number, since only the id and the stream name come before it.
  // The key takes 6 characters, and 20 more hold any 64-bit number.
  const auto at = last.find("\"seq\":");
  if (at == std::string_view::npos) return;
  const long long seq = std::strtoll(std::string(last.substr(at + 6, 20)).c_str(), nullptr, 10);
  if (seq >= 1) _nextSeq = seq + 1;
}

// The returned reference points into the reused buffer and holds only until the next call.
// `fields` must not be empty or end in a comma, since commas are added on both sides of it.
const std::string& AnalyticsLog::Append(std::string_view fields, double gameTime) {
  _line.clear();
  _line += "{\"id\":";
  AppendJsonString(_line, _installId);
  // Each log numbers its own events: the stream's name beside the number makes an event unique
  // for the installation, whichever log it came from.
  _line += ",\"stream\":";
  AppendJsonString(_line, _name);
  _line += ",\"seq\":";
  // The number is used up even if the write below fails, so numbers in the file may skip.
  _line += std::to_string(_nextSeq++);
  _line += ',';
  _line += fields;
  char buf[32];
  std::snprintf(buf, sizeof buf, ",\"game_time\":%.3f", gameTime);
  _line += buf;
  _line += ",\"wall_time\":";
  AppendWallTime(_line);
  _line += '}';
  if (_fd < 0) return _line;

  _line += '\n';
  struct stat st {};
  // A failed write is cut back to this size; -1 means it is unknown, and then nothing is cut.
  const off_t before = ::fstat(_fd, &st) == 0 ? st.st_size : -1;
  if (!WriteAll(_fd, _line.data(), _line.size())) {
    // Saved now because ftruncate may overwrite errno.
    const int err = errno;
    // A short write (a full disk) must not leave a half line for the next one to run into.
    if (before >= 0) (void)!::ftruncate(_fd, before);
    // Reported once per run of failures, not for each lost event.
    if (!_writeFailed) Log::Error("analytics: cannot append to " + _path + ": " + std::strerror(err));
    _writeFailed = true;
  } else if (_writeFailed) {
    _writeFailed = false;
    Log::Info("analytics: " + _path + " is written again");
  }
  _line.pop_back();
  return _line;
}

}  // namespace sky

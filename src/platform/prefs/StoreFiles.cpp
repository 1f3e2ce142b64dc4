#include "platform/prefs/StoreFiles.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"

namespace sky::store {
namespace fs = std::filesystem;

// Runs a pragma or statement that returns at most one text row; the row (or "") in `result`.
bool Exec(sqlite3* db, const char* sql, std::string* result, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return false;
  }
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW && result) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    *result = text ? reinterpret_cast<const char*>(text) : "";
  }
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
  const bool ok = rc == SQLITE_DONE;
  if (!ok) error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return ok;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Moves `path` and its WAL companions to a free name beside it; returns the new name or "".
std::string MoveAside(const std::string& path, std::string& error) {
  std::string aside = path + ".bad-" + Timestamp();
  for (int n = 2; Exists(aside) || Exists(aside + "-wal"); ++n)
    aside = path + ".bad-" + Timestamp() + "-" + std::to_string(n);
  std::error_code ec;
  if (Exists(path)) {
    fs::rename(path, aside, ec);
    if (ec) {
      error = ec.message();
      return "";
    }
  }
  // The journal belongs to the old file: replayed into a fresh store it would corrupt it.
  for (const char* suffix : {"-wal", "-shm"})
    if (Exists(path + suffix)) fs::rename(path + suffix, aside + suffix, ec);
  return aside;
}

// Copies every page of `from` into `to` with SQLite's online backup; "" or why it failed.
std::string CopyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) return sqlite3_errmsg(to);
  const int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return sqlite3_errstr(rc);
  const int code = sqlite3_errcode(to);
  return code == SQLITE_OK || code == SQLITE_DONE ? "" : sqlite3_errmsg(to);
}

// Writes a copy of `from` (the store at `store`) to `target` through a temporary file renamed over
// the old copy, so a kill mid-way leaves the previous copy whole; "" or the line that says why not.
std::string WriteBackup(sqlite3* from, const std::string& store, const std::string& target) {
  const std::string temp = target + "-tmp";
  std::error_code ec;
  fs::remove(temp, ec);
  sqlite3* dest = nullptr;
  std::string error;
  if (sqlite3_open_v2(temp.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    error = dest ? sqlite3_errmsg(dest) : "out of memory";
  else
    error = CopyDatabase(from, dest);
  sqlite3_close_v2(dest);
  if (error.empty()) {
    fs::rename(temp, target, ec);
    if (ec) error = ec.message();
  }
  if (error.empty()) return "";
  fs::remove(temp, ec);
  return "Prefs: cannot back up " + store + " to " + target + ": " + error;
}

std::string FileTime(const std::string& path) {
  // stat, not file_clock: not every standard library converts file times to system time yet.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "of unknown time";
  const std::time_t when = st.st_mtime;
  std::tm tm{};
  gmtime_r(&when, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "of %Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

// Whether a failed step shows the file is not a sound store of ours (to be moved aside), rather
// than a store the disk cannot write now (no space, I/O, permissions, locks): that one is kept.
bool IsDamage(int code) {
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
      return true;
    default:
      return false;
  }
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The number of values a store file with no log beside it holds (a backup, a closed store), read
// as it is; nullopt when it is no sound store (missing, not a database, failing its check).
std::optional<long long> ValueCount(const std::string& path) {
  if (!IsRegularFile(path)) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<long long> count;
  const std::string uri = "file:" + path + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    std::string check, rows, error;
    if (Exec(db, "PRAGMA quick_check", &check, error) && check == "ok" &&
        Exec(db, "SELECT count(*) FROM prefs", &rows, error))
      count = std::atoll(rows.c_str());
  }
  sqlite3_close_v2(db);
  return count;
}

// A store that holds nothing (an empty file, or a database with no values) and no journal.
bool HoldsNothing(const std::string& path) {
  if (Exists(path + "-wal") && fs::file_size(path + "-wal") > 0) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_size == 0) return true;
  const std::optional<long long> count = ValueCount(path);
  return count && *count == 0;
}

}  // namespace sky::store

#include "platform/prefs/Prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Trace.h"
#include "platform/core/UserDir.h"
#include "platform/prefs/StoreFiles.h"
#include "platform/prefs/StoreWorker.h"

namespace sky {
namespace fs = std::filesystem;
using namespace store;

struct Prefs::Statements {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* del = nullptr;
  std::unique_ptr<StoreWorker> worker;  // persistent stores where SQLite has threads
  ~Statements() {
    // The worker's connection closes first, so closing the last one folds the log into the file.
    if (worker) {
      sqlite3_wal_hook(db, nullptr, nullptr);
      worker->Stop();
      worker->LogFailures();
      worker.reset();
    }
    sqlite3_finalize(get);
    sqlite3_finalize(set);
    sqlite3_finalize(del);
    sqlite3_close_v2(db);
  }
};

namespace {

// Resets a statement and drops its bindings when the scope ends, whatever path it takes.
struct ResetOnExit {
  sqlite3_stmt* stmt;
  ~ResetOnExit() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
  // A null pointer would bind SQL NULL, so empty views bind "".
  sqlite3_bind_text(stmt, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

bool DirWritable(const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; }

// A whole number written as text or as a float ("120", " 7 ", 3.0), if the value is one.
std::optional<int> WholeNumber(sqlite3_stmt* row) {
  if (sqlite3_column_type(row, 0) == SQLITE_FLOAT) {
    const double v = sqlite3_column_double(row, 0);
    if (std::trunc(v) == v && v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
    return std::nullopt;
  }
  if (sqlite3_column_type(row, 0) != SQLITE_TEXT) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

const char* TypeName(int sqliteType) {
  switch (sqliteType) {
    case SQLITE_FLOAT:
      return "a float";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    case SQLITE_NULL:
      return "null";
    default:
      return "a value out of range";
  }
}

}  // namespace

Prefs::Prefs(std::string path, bool persistent)
    : _path(std::move(path)), _persistent(persistent), _stmt(std::make_unique<Statements>()) {}

Prefs::~Prefs() {
  if (_unsaved && !TrySaveAgain())
    Log::Error("Prefs: closing with values that never reached " + _path + ": it still cannot be written");
}

std::unique_ptr<Prefs> Prefs::Connect(const std::string& path, bool persistent, std::string& error, bool* damaged) {
  bool ignored = false;
  bool& damage = damaged ? *damaged : ignored;
  damage = false;
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "out of memory";
    // Something other than a file in the store's place is not ours to keep there.
    damage = persistent && Exists(path) && !IsRegularFile(path);
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Owned from here, so every early return closes the connection.
  std::unique_ptr<Prefs> prefs(new Prefs(persistent ? path : "", persistent));
  prefs->_stmt->db = db;
  sqlite3_busy_timeout(db, 2000);
  sqlite3_extended_result_codes(db, 1);
  if (persistent && sqlite3_db_readonly(db, "main") == 1) {
    error = "the file is read-only";
    return nullptr;
  }
  // A step that failed: damage or a disk that cannot take it, by SQLite's code.
  auto failed = [&] {
    damage = IsDamage(sqlite3_errcode(db));
    return nullptr;
  };
  std::string mode, check, tables;
  // Read-only checks first: a file that is not ours must be moved aside exactly as it was.
  if (!Exec(db, "PRAGMA quick_check", &check, error)) return failed();
  if (check != "ok") {
    error = "integrity check failed: " + check;
    damage = true;
    return nullptr;
  }
  if (!Exec(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'prefs'", &tables, error)) return failed();
  if (tables != "0") {
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs WHERE 0", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK) {
      error = std::string("not a preferences store: ") + sqlite3_errmsg(db);
      damage = true;
      return nullptr;
    }
  }
  // WAL with synchronous=NORMAL: a commit has been written to the WAL file (in the OS's hands)
  // when it returns, so it survives the process being killed; only a power cut or an OS crash
  // can roll back commits, those since the log was last synced (at a checkpoint, about every
  // 1,000 pages), and the file stays consistent even then. FULL would add an
  // fsync per set, which a coin credited per gem cannot afford on the main thread.
  if (!Exec(db, "PRAGMA journal_mode=WAL", &mode, error)) return failed();
  if (persistent && mode != "wal") {
    error = "cannot use a write-ahead log here (journal mode " + mode + ")";
    return nullptr;
  }
  if (!Exec(db, "PRAGMA synchronous=NORMAL", nullptr, error)) return failed();
  if (persistent && sqlite3_threadsafe()) {
    // Checkpoints and backups leave the calling thread (see StoreWorker); a build of SQLite
    // without threads (the browser's) keeps checkpointing inside the commit and backs up inline.
    sqlite3_wal_autocheckpoint(db, 0);
    prefs->_stmt->worker = std::make_unique<StoreWorker>(path);
    sqlite3_wal_hook(db, &StoreWorker::AfterCommit, prefs->_stmt->worker.get());
  }
  if (!Exec(db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID",
            nullptr, error))
    return failed();
  auto prepare = [&](const char* sql, sqlite3_stmt** out) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK) return true;
    error = sqlite3_errmsg(db);
    return false;
  };
  if (!prepare("SELECT value FROM prefs WHERE key = ?1", &prefs->_stmt->get) ||
      !prepare("INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
               &prefs->_stmt->set) ||
      !prepare("DELETE FROM prefs WHERE key = ?1", &prefs->_stmt->del))
    return failed();
  return prefs;
}

std::unique_ptr<Prefs> Prefs::InMemory() {
  std::string error;
  auto prefs = Connect(":memory:", false, error);
  if (!prefs) {
    // Only an allocation failure gets here; nothing sensible can go on without a store.
    Log::Error("Prefs: cannot create an in-memory store: " + error);
    std::abort();
  }
  return prefs;
}

std::unique_ptr<Prefs> Prefs::HeldInMemory(const std::string& path, const std::string& why) {
  auto prefs = InMemory();
  prefs->_path = path;
  prefs->_persistent = true;
  prefs->_unsaved = true;
  std::string source = path;
  if (Exists(path)) prefs->CopyFrom(path);
  if (prefs->Entries().empty() && ValueCount(path + kBackupSuffix).value_or(0) > 0) {
    prefs->CopyFrom(path + kBackupSuffix);
    source = "its backup " + path + kBackupSuffix;
  }
  Log::Error("Prefs: cannot write " + path + " (" + why + "); kept it as it is and play on with the values of " +
             source + " in memory, written to it again once it can be written");
  return prefs;
}

std::unique_ptr<Prefs> Prefs::Open(const std::string& dir) {
  const std::string path = (fs::path(dir) / kFileName).string();
  const std::string backup = path + kBackupSuffix;
  std::string dirError;
  if (!CreateUserDir(dir, dirError)) Log::Warning("Prefs: " + dirError);
  if (!Exists(path) && (Exists(path + "-wal") || Exists(path + "-shm"))) {
    std::string moveError;
    const std::string aside = MoveAside(path, moveError);
    Log::Warning("Prefs: moved the journal of a missing store " + path + " to " + aside);
  }
  // A store that is gone or holds nothing, beside a backup that holds values: the backup is the
  // player's progress, not a fresh start.
  if (DirWritable(dir) && HoldsNothing(path) && ValueCount(backup).value_or(0) > 0) {
    const char* what = Exists(path) ? "empty" : "missing";
    std::string moveError;
    if (Exists(path)) MoveAside(path, moveError);
    std::string restored;
    bool storageFault = false;
    if (auto prefs = RestoreBackup(path, restored, storageFault)) {
      Log::Error("Prefs: " + path + " was " + what + "; restored the backup " + restored);
      return prefs;
    }
    if (storageFault) return HeldInMemory(path, restored);
  }
  std::string error;
  bool damaged = false;
  if (auto prefs = Connect(path, true, error, &damaged)) return prefs;

  if (!DirWritable(dir)) {
    Log::Error("Prefs: user dir " + dir + " is read-only (" + std::strerror(errno) +
               "): preferences are kept in memory and will not be saved");
    auto memory = InMemory();
    if (Exists(path)) memory->CopyFrom(path);
    return memory;
  }
  if (!damaged) return HeldInMemory(path, error);
  std::string moveError;
  const std::string aside = MoveAside(path, moveError);
  if (aside.empty()) {
    Log::Error("Prefs: cannot use " + path + " (" + error + ") nor move it aside (" + moveError +
               "); preferences are kept in memory and will not be saved");
    return InMemory();
  }
  std::string restored;
  bool storageFault = false;
  if (auto prefs = RestoreBackup(path, restored, storageFault)) {
    Log::Error("Prefs: cannot use " + path + " (" + error + "); moved it to " + aside + " and restored the backup " +
               restored);
    return prefs;
  }
  if (storageFault) return HeldInMemory(path, restored);
  Log::Error("Prefs: cannot use " + path + " (" + error + "); moved it to " + aside + " and started a fresh store" +
             restored);
  std::string freshError;
  if (auto prefs = Connect(path, true, freshError)) return prefs;
  return HeldInMemory(path, freshError);
}

void Prefs::CopyFrom(const std::string& path) {
  // The dir cannot hold the lock files a reader makes, and a reader told that the file cannot
  // change (immutable=1) skips the write-ahead log, where the latest sets may still be. So the
  // store and its log are read from a copy in the temp dir; in place, without the log, only when
  // no copy can be made.
  std::error_code ec;
  std::string copyDir = (fs::temp_directory_path(ec) / "skychain-prefs-XXXXXX").string();
  if (ec || !mkdtemp(copyDir.data())) copyDir.clear();
  std::string uri = "file:" + path + "?immutable=1";
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  if (!copyDir.empty()) {
    const std::string copy = copyDir + "/" + kFileName;
    bool copied = fs::copy_file(path, copy, ec);
    if (copied && Exists(path + "-wal")) copied = fs::copy_file(path + "-wal", copy + "-wal", ec);
    if (copied) {
      uri = copy;
      flags = SQLITE_OPEN_READWRITE;  // the copy's own log is folded in and its index made beside it
    }
  }
  sqlite3* src = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &src, flags, nullptr) == SQLITE_OK) CopyRows(src);
  sqlite3_close_v2(src);
  if (!copyDir.empty()) fs::remove_all(copyDir, ec);
}

Prefs::Kind Prefs::Find(std::string_view key) const {
  sqlite3_stmt* stmt = _stmt->get;
  BindKey(stmt, key);
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return Kind::Absent;
  if (rc != SQLITE_ROW) {
    Log::Error("Prefs: cannot read \"" + std::string(key) + "\": " + sqlite3_errmsg(_stmt->db));
    return Kind::Absent;
  }
  switch (sqlite3_column_type(stmt, 0)) {
    case SQLITE_INTEGER:
      return Kind::Int;
    case SQLITE_FLOAT:
      return Kind::Float;
    case SQLITE_TEXT:
      return Kind::String;
    default:
      return Kind::Other;
  }
}

std::vector<Prefs::Entry> Prefs::Entries() const {
  std::vector<Entry> out;
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(_stmt->db, "SELECT key, value FROM prefs ORDER BY key", -1, &rows, nullptr) != SQLITE_OK) {
    Log::Error(std::string("Prefs: cannot list values: ") + sqlite3_errmsg(_stmt->db));
    return out;
  }
  while (sqlite3_step(rows) == SQLITE_ROW) {
    Entry e;
    const unsigned char* key = sqlite3_column_text(rows, 0);
    e.key = key ? reinterpret_cast<const char*>(key) : "";
    switch (sqlite3_column_type(rows, 1)) {
      case SQLITE_INTEGER:
        e.type = Entry::Type::Int;
        e.intValue = sqlite3_column_int(rows, 1);
        break;
      case SQLITE_FLOAT:
        e.type = Entry::Type::Float;
        e.floatValue = static_cast<float>(sqlite3_column_double(rows, 1));
        break;
      case SQLITE_TEXT: {
        e.type = Entry::Type::String;
        const unsigned char* text = sqlite3_column_text(rows, 1);
        e.stringValue = text ? reinterpret_cast<const char*>(text) : "";
        break;
      }
      default:
        continue;
    }
    out.push_back(std::move(e));
  }
  sqlite3_finalize(rows);
  return out;
}

bool Prefs::HasKey(std::string_view key) const {
  ResetOnExit reset{_stmt->get};
  return Find(key) != Kind::Absent;
}

int Prefs::GetInt(std::string_view key, int defaultValue) const {
  ResetOnExit reset{_stmt->get};
  if (Find(key) != Kind::Int) return defaultValue;
  const sqlite3_int64 v = sqlite3_column_int64(_stmt->get, 0);
  if (v < INT32_MIN || v > INT32_MAX) return defaultValue;
  return static_cast<int>(v);
}

float Prefs::GetFloat(std::string_view key, float defaultValue) const {
  ResetOnExit reset{_stmt->get};
  if (Find(key) != Kind::Float) return defaultValue;
  return static_cast<float>(sqlite3_column_double(_stmt->get, 0));
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) const {
  ResetOnExit reset{_stmt->get};
  if (Find(key) != Kind::String) return std::string(defaultValue);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt->get, 0));
  return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(_stmt->get, 0)));
}

bool Prefs::Write(sqlite3_stmt*(Statements::*which), std::string_view key,
                  const std::function<void(sqlite3_stmt*)>& bind) {
  // While the file cannot be written, every so many sets try it again (a set on a full disk fails
  // fast, so this costs little; the values are in memory meanwhile).
  constexpr int kTryEvery = 16;
  if (_unsaved && ++_writesSinceTry >= kTryEvery) {
    _writesSinceTry = 0;
    TrySaveAgain();
  }
  for (int attempt = 0;; ++attempt) {
    sqlite3_stmt* stmt = (*_stmt).*which;
    int rc = SQLITE_OK;
    std::string why;
    {
      ResetOnExit reset{stmt};
      BindKey(stmt, key);
      if (bind) bind(stmt);
      rc = sqlite3_step(stmt);
      if (rc != SQLITE_DONE) why = sqlite3_errmsg(_stmt->db);
    }
    if (rc == SQLITE_DONE) return true;
    if (attempt == 0 && _persistent && !_unsaved && HoldInMemory("cannot store \"" + std::string(key) + "\": " + why))
      continue;
    Log::Error("Prefs: cannot store \"" + std::string(key) + "\" in " +
               (_unsaved || !_persistent ? std::string("memory") : _path) + ": " + why);
    return false;
  }
}

void Prefs::CopyRows(sqlite3* from) {
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(from, "SELECT key, value FROM prefs", -1, &rows, nullptr) == SQLITE_OK) {
    while (sqlite3_step(rows) == SQLITE_ROW) {
      ResetOnExit reset{_stmt->set};
      sqlite3_bind_value(_stmt->set, 1, sqlite3_column_value(rows, 0));
      sqlite3_bind_value(_stmt->set, 2, sqlite3_column_value(rows, 1));
      sqlite3_step(_stmt->set);
    }
  }
  sqlite3_finalize(rows);
}

bool Prefs::HoldInMemory(const std::string& why) {
  std::string error;
  auto memory = Connect(":memory:", false, error);
  if (!memory) return false;
  // What the file holds can still be read: the values go on from there.
  memory->CopyRows(_stmt->db);
  _file = std::move(_stmt);
  _stmt = std::move(memory->_stmt);
  _writesSinceTry = 0;
  Log::Error("Prefs: cannot write " + _path + " (" + why +
             "); playing on with the values in memory, written to it again once it can be written");
  SetUnsaved(true);
  return true;
}

bool Prefs::TrySaveAgain() {
  if (!_unsaved) return true;
  if (!_file) {
    std::string error;
    auto reopened = Connect(_path, true, error);
    if (!reopened) return false;
    _file = std::move(reopened->_stmt);
  }
  sqlite3* db = _file->db;
  std::string error;
  bool ok = Exec(db, "BEGIN IMMEDIATE", nullptr, error) && Exec(db, "DELETE FROM prefs", nullptr, error);
  sqlite3_stmt* rows = nullptr;
  if (ok && sqlite3_prepare_v2(_stmt->db, "SELECT key, value FROM prefs", -1, &rows, nullptr) == SQLITE_OK) {
    while (ok && sqlite3_step(rows) == SQLITE_ROW) {
      ResetOnExit reset{_file->set};
      sqlite3_bind_value(_file->set, 1, sqlite3_column_value(rows, 0));
      sqlite3_bind_value(_file->set, 2, sqlite3_column_value(rows, 1));
      ok = sqlite3_step(_file->set) == SQLITE_DONE;
    }
  }
  sqlite3_finalize(rows);
  if (ok) ok = Exec(db, "COMMIT", nullptr, error);
  if (!ok) {
    std::string ignored;
    if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK", nullptr, ignored);
    return false;
  }
  _stmt = std::move(_file);
  Log::Warning("Prefs: " + _path + " can be written again; the values kept in memory are saved in it");
  SetUnsaved(false);
  return true;
}

void Prefs::SetUnsaved(bool unsaved) {
  _unsaved = unsaved;
  if (_unsavedListener) _unsavedListener(unsaved);
}

void Prefs::OnUnsavedChange(std::function<void(bool unsaved)> listener) {
  _unsavedListener = std::move(listener);
  if (_unsaved && _unsavedListener) _unsavedListener(true);
}

bool Prefs::SetInt(std::string_view key, int value, bool traced) {
  if (!Write(&Statements::set, key, [value](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, value); })) return false;
  if (traced && _trace && _trace->Enabled()) _trace->Emit("pref", {{"key", key}, {"value", value}});
  return true;
}

bool Prefs::SetFloat(std::string_view key, float value) {
  if (std::isnan(value)) {
    Log::Error("Prefs: cannot store \"" + std::string(key) + "\": not a number");
    return false;
  }
  if (!Write(&Statements::set, key,
             [value](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, static_cast<double>(value)); }))
    return false;
  if (_trace && _trace->Enabled()) _trace->Emit("pref", {{"key", key}, {"value", value}});
  return true;
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
  if (!Write(&Statements::set, key, [value](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      }))
    return false;
  if (_trace && _trace->Enabled()) _trace->Emit("pref", {{"key", key}, {"value", value}});
  return true;
}

bool Prefs::DeleteKey(std::string_view key, bool traced) {
  if (!Write(&Statements::del, key, nullptr)) return false;
  if (traced && _trace && _trace->Enabled()) _trace->Emit("pref", {{"key", key}, {"deleted", true}});
  return true;
}

std::unique_ptr<Prefs> Prefs::RestoreBackup(const std::string& path, std::string& note, bool& storageFault) {
  storageFault = false;
  const std::string backup = path + kBackupSuffix;
  if (!Exists(backup)) {
    note = " (there was no backup)";
    return nullptr;
  }
  // Through a temporary copy, so a disk that fills mid-way leaves no half store in its place.
  const std::string temp = path + "-restore";
  std::error_code ec;
  fs::copy_file(backup, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, path, ec);
  if (ec) {
    // The disk, not the backup: the backup stays where it is, good for the next time.
    storageFault = true;
    note = "cannot copy the backup " + backup + " in its place: " + ec.message();
    fs::remove(temp, ec);
    return nullptr;
  }
  std::string error;
  bool damaged = false;
  std::unique_ptr<Prefs> prefs = Connect(path, true, error, &damaged);
  if (prefs) {
    note = FileTime(backup) + " (" + backup + ")";
    return prefs;
  }
  if (!damaged) {
    storageFault = true;
    note = error;
    return nullptr;
  }
  // A damaged backup must not stand in for the store, nor be taken for one next time.
  note = " (the backup " + backup + " was unusable too: " + error + ")";
  fs::remove(path, ec);
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix, ec);
  std::string moveError;
  MoveAside(backup, moveError);
  return nullptr;
}

bool Prefs::Backup() {
  if (!_persistent || !BackupAllowed()) return false;
  if (StoreWorker* worker = _stmt->worker.get()) {
    worker->AskBackup();
    const bool written = worker->WaitForBackups();
    worker->LogFailures();
    return written;
  }
  const std::string failure = WriteBackup(_stmt->db, _path, BackupPath());
  if (failure.empty()) return true;
  Log::Error(failure);
  return false;
}

void Prefs::BackupSoon() {
  if (!_persistent || !BackupAllowed()) return;
  if (StoreWorker* worker = _stmt->worker.get()) {
    worker->LogFailures();
    worker->AskBackup();
    return;
  }
  Backup();
}

bool Prefs::BackupAllowed() {
  // The file is behind what the game holds: a copy of it would be older than the backup is.
  if (_unsaved && !TrySaveAgain()) return false;
  return true;
}

std::optional<int> Prefs::BackupInt(std::string_view key) const {
  if (_path.empty()) return std::nullopt;
  if (_stmt->worker) _stmt->worker->WaitForBackups();
  if (!Exists(BackupPath())) return std::nullopt;
  sqlite3* db = nullptr;
  std::optional<int> value;
  // A backup is written whole and closed, with no log beside it: read as it is, which needs no
  // room for the lock files (a full disk).
  const std::string uri = "file:" + BackupPath() + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &row, nullptr) == SQLITE_OK) {
      BindKey(row, key);
      if (sqlite3_step(row) == SQLITE_ROW && sqlite3_column_type(row, 0) == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_column_int64(row, 0);
        if (v >= INT32_MIN && v <= INT32_MAX) value = static_cast<int>(v);
      }
    }
    sqlite3_finalize(row);
  }
  sqlite3_close_v2(db);
  return value;
}

int Prefs::ReadInt(std::string_view key, int defaultValue, int min, int max) {
  std::optional<int> whole;
  std::optional<int> value;
  int type = SQLITE_NULL;
  {
    ResetOnExit reset{_stmt->get};
    const Kind kind = Find(key);
    if (kind == Kind::Absent) return defaultValue;
    sqlite3_stmt* row = _stmt->get;
    type = sqlite3_column_type(row, 0);
    if (kind == Kind::Int) {
      const sqlite3_int64 v = sqlite3_column_int64(row, 0);
      if (v >= INT32_MIN && v <= INT32_MAX)
        value = static_cast<int>(v);
      else
        type = -1;  // an integer past the int range
    } else {
      whole = WholeNumber(row);
    }
  }
  const std::string name = "\"" + std::string(key) + "\"";
  const auto inRange = [&](int v) { return v >= min && v <= max; };
  const std::string range = "[" + std::to_string(min) + ", " + std::to_string(max) + "]";
  if (value && inRange(*value)) return *value;
  if (whole && inRange(*whole)) {
    Log::Warning("Prefs: " + name + " held " + TypeName(type) + ", not an integer; stored it as the integer " +
                 std::to_string(*whole));
    SetInt(key, *whole);
    return *whole;
  }
  const std::string held = value || whole ? std::to_string(value ? *value : *whole) + ", outside " + range
                                          : std::string(TypeName(type)) + ", not an integer";
  const std::optional<int> saved = BackupInt(key);
  if (saved && inRange(*saved)) {
    Log::Error("Prefs: " + name + " held " + held + "; restored " + std::to_string(*saved) + " from the backup");
    SetInt(key, *saved);
    return *saved;
  }
  Log::Error("Prefs: " + name + " held " + held + ", and the backup has no usable value for it; " +
             "removed it, so it reads as " + std::to_string(defaultValue));
  DeleteKey(key);
  return defaultValue;
}

}  // namespace sky

#pragma once
// The key-value preferences store: integers, floats and strings by key, on SQLite in the user dir.
// Every set is committed before it returns, so a process killed right after keeps the value.
// Main thread only (the store's own worker thread checkpoints and writes backups).
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sky {

class Trace;

class Prefs {
 public:
  /// The file name of the store inside the user dir.
  static constexpr const char* kFileName = "prefs.sqlite3";

  /// The copy Backup() keeps beside the store.
  static constexpr const char* kBackupSuffix = ".backup";

  /// Opens (or creates) `dir`/prefs.sqlite3. A file that is damaged (not a store, failing its
  /// check) is moved aside and the last backup (Backup()) is restored in its place, or a fresh store
  /// is created when there is none; one error line says which, with both paths. A store that is
  /// missing or empty while a good backup sits beside it is restored from that backup the same way.
  /// A store that cannot be written (no space, an I/O error) is not damage: it is kept as it is,
  /// its values (or the backup's) are held in memory and written again once the file takes them
  /// (see Unsaved()). If no store can be kept in `dir` at all (a read-only dir), the error is
  /// logged and an in-memory store is returned, holding a copy of what the old file held if it
  /// could be read, so the game goes on; Persistent() then reads false.
  static std::unique_ptr<Prefs> Open(const std::string& dir);
  /// A store that lives in memory only (tests, no user dir).
  static std::unique_ptr<Prefs> InMemory();

  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  bool HasKey(std::string_view key) const;
  /// The stored value, or `defaultValue` when the key is absent or holds another type.
  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  /// The stored integer, for keys that only ever hold one. A value of another type is reported
  /// and repaired, not read as the default: text or a float that holds a whole number is stored
  /// back as that integer; anything else is replaced by the backup's integer for the key, or
  /// removed (so `defaultValue` applies) when the backup has none. One log line per repair.
  /// A value outside [min, max] is repaired the same way (the backup's value if it is in range, else
  /// `defaultValue`), with a warning.
  int ReadInt(std::string_view key, int defaultValue = 0, int min = INT_MIN, int max = INT_MAX);
  /// The integer the backup holds for `key`, if the backup exists and holds one.
  std::optional<int> BackupInt(std::string_view key) const;

  /// Copies the whole store to `<store>.backup` with SQLite's online backup, through a
  /// temporary file renamed over the old copy, so a kill mid-way leaves the previous backup
  /// whole. False (logged) if it cannot be written; in-memory stores have none. Waits for the copy.
  bool Backup();
  /// Backup() without the wait: the copy is written on the store's worker (where SQLite has
  /// threads), of the store as it is then, and a failure is logged on a later call here, a later
  /// set or when the store closes. Closing the store writes a copy still asked for.
  void BackupSoon();
  /// The backup file, or "" in memory.
  std::string BackupPath() const { return _path.empty() ? "" : _path + kBackupSuffix; }

  /// Stores the value under `key` (replacing any value of any type); true once it is committed,
  /// or held in memory while the file cannot be written (Unsaved()). `traced` false: no trace
  /// line (bookkeeping such as a restore point, which the game's own events do not include).
  bool SetInt(std::string_view key, int value, bool traced = true);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);
  /// Removes the key; true if the store no longer holds it.
  bool DeleteKey(std::string_view key, bool traced = true);

  /// One stored value, as Entries() lists it.
  struct Entry {
    enum class Type { Int, Float, String } type = Type::Int;
    std::string key;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
  };
  /// Every integer, float and string value, by key in byte order (what a replay starts from).
  std::vector<Entry> Entries() const;

  /// True when values reach a file (false for in-memory stores and fallbacks).
  bool Persistent() const { return _persistent; }
  /// True while the file cannot be written (no space, an I/O error): values are held in memory and
  /// every later set, and every backup asked for, tries to write them all to the file again.
  bool Unsaved() const { return _unsaved; }
  /// Called with true when values start to be held in memory only, with false once they reach the
  /// file again; at once if that is already so (the game tells the player).
  void OnUnsavedChange(std::function<void(bool unsaved)> listener);
  /// The database file, or "" in memory.
  const std::string& Path() const { return _path; }

  /// Every write is recorded there as a "pref" event (nullptr: none).
  void SetTrace(Trace* trace) { _trace = trace; }

 private:
  /// The SQLite connection and its prepared statements, defined beside the code that uses them.
  struct Statements;
  enum class Kind { Absent, Int, Float, String, Other };
  Prefs(std::string path, bool persistent);
  /// Opens the database at `path` (":memory:" for none) and prepares it; nullptr with `error` set.
  /// `damaged` (if given) says whether the failure shows a file that is not a sound store, rather
  /// than one the disk cannot write now.
  static std::unique_ptr<Prefs> Connect(const std::string& path, bool persistent, std::string& error,
                                        bool* damaged = nullptr);
  /// An in-memory store for the file at `path` that cannot be written now, holding what the file
  /// (or else its backup) holds, written to the file once it can be; one error line with `why`.
  static std::unique_ptr<Prefs> HeldInMemory(const std::string& path, const std::string& why);
  /// Steps the lookup of `key`; the statement stays on the row until the caller resets it.
  Kind Find(std::string_view key) const;
  /// Puts the backup of the store at `path` in its place and opens it; nullptr if there is none
  /// or it is unusable. `note` says when it was made, or why it was not used; `storageFault` is set
  /// when the disk, not the backup, was the trouble (the backup is then left as it is).
  static std::unique_ptr<Prefs> RestoreBackup(const std::string& path, std::string& note, bool& storageFault);
  /// Whether a backup may be written now: not while the file is behind the values in memory.
  bool BackupAllowed();
  /// Copies every value of the store at `path`, read without locks (a read-only dir).
  void CopyFrom(const std::string& path);
  /// Copies every value of `from` into this store.
  void CopyRows(sqlite3* from);
  /// Runs a set or delete; on a file that cannot take it, moves the values to memory and runs it there.
  bool Write(sqlite3_stmt*(Statements::*which), std::string_view key, const std::function<void(sqlite3_stmt*)>& bind);
  /// Moves every value to an in-memory store, the file kept for writing them again; logs `why` once.
  bool HoldInMemory(const std::string& why);
  /// Writes every value held in memory to the file in one transaction; true once they are there.
  bool TrySaveAgain();
  void SetUnsaved(bool unsaved);

  std::string _path;
  bool _persistent;
  std::unique_ptr<Statements> _stmt;
  // While Unsaved(): the file's connection (null when the file could not even be opened).
  std::unique_ptr<Statements> _file;
  bool _unsaved = false;
  int _writesSinceTry = 0;
  std::function<void(bool)> _unsavedListener;
  Trace* _trace = nullptr;
};

}  // namespace sky

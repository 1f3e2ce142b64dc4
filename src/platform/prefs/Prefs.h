#pragma once
// The key-value preferences store: integers, floats and strings by key, on SQLite in the user dir.
// Every set is committed before it returns, so a process killed right after keeps the value.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sky {

class Trace;

class Prefs {
 public:
  /// The file name of the store inside the user dir.
  static constexpr const char* kFileName = "prefs.sqlite3";

  /// Opens (or creates) `dir`/prefs.sqlite3. A file that cannot be opened or is corrupt is moved
  /// aside (logged with both paths) and a fresh store is created in its place. If no store can be
  /// kept in `dir` (a read-only dir, ...), the error is logged and an in-memory store is returned,
  /// holding a copy of what the old file held if it could be read, so the game goes on;
  /// Persistent() then reads false.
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

  /// Stores the value under `key` (replacing any value of any type); true once it is committed.
  bool SetInt(std::string_view key, int value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);
  /// Removes the key; true if the store no longer holds it.
  bool DeleteKey(std::string_view key);

  /// True when values reach a file (false for in-memory stores and fallbacks).
  bool Persistent() const { return _persistent; }
  /// The database file, or "" in memory.
  const std::string& Path() const { return _path; }

  /// Every write is recorded there as a "pref" event (nullptr: none).
  void SetTrace(Trace* trace) { _trace = trace; }

 private:
  struct Statements;
  enum class Kind { Absent, Int, Float, String, Other };
  Prefs(sqlite3* db, std::string path, bool persistent);
  /// Opens the database at `path` (":memory:" for none) and prepares it; nullptr with `error` set.
  static std::unique_ptr<Prefs> Connect(const std::string& path, bool persistent, std::string& error);
  /// Steps the lookup of `key`; the statement stays on the row until the caller resets it.
  Kind Find(std::string_view key) const;
  bool Commit(sqlite3_stmt* stmt, std::string_view key);
  /// Copies every value of the store at `path`, read without locks (a read-only dir).
  void CopyFrom(const std::string& path);

  sqlite3* _db;
  std::string _path;
  bool _persistent;
  std::unique_ptr<Statements> _stmt;
  Trace* _trace = nullptr;
};

}  // namespace sky

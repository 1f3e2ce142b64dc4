#pragma once
// The preferences store's files: its backup and restore, moving a damaged store aside, and what a
// store file holds, apart from the statements that read and write its values.
#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;

namespace sky::store {

// Runs a pragma or statement that returns at most one text row; the row (or "") in `result`.
bool Exec(sqlite3* db, const char* sql, std::string* result, std::string& error);
std::string Timestamp();
bool Exists(const std::filesystem::path& p);
// Moves `path` and its WAL companions to a free name beside it; returns the new name or "".
std::string MoveAside(const std::string& path, std::string& error);
// Copies every page of `from` into `to` with SQLite's online backup; "" or why it failed.
std::string CopyDatabase(sqlite3* from, sqlite3* to);
// Writes a copy of `from` (the store at `store`) to `target` through a temporary file renamed over
// the old copy, so a kill mid-way leaves the previous copy whole; "" or the line that says why not.
std::string WriteBackup(sqlite3* from, const std::string& store, const std::string& target);
std::string FileTime(const std::string& path);
// Whether a failed step shows the file is not a sound store of ours (to be moved aside), rather
// than a store the disk cannot write now (no space, I/O, permissions, locks): that one is kept.
bool IsDamage(int code);
bool IsRegularFile(const std::string& path);
// The number of values a store file with no log beside it holds (a backup, a closed store), read
// as it is; nullopt when it is no sound store (missing, not a database, failing its check).
std::optional<long long> ValueCount(const std::string& path);
// A store that holds nothing (an empty file, or a database with no values) and no journal.
bool HoldsNothing(const std::string& path);

}  // namespace sky::store

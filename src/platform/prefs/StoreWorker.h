#pragma once
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/prefs/StoreFiles.h"

namespace sky::store {

// The store's worker: a thread and a connection of its own that fold the write-ahead log back into
// the store and write the backups, the two jobs that sync files. SQLite would otherwise checkpoint
// inside the commit that takes the log past its size, and a backup would create, sync and rename
// a file on the calling thread: a few milliseconds either way. A passive checkpoint waits for no
// reader or writer, and commits stay durable: each is in the log, which the OS holds, when the set
// returns. The worker reads what every set has committed, so its backup is the caller's store.
struct StoreWorker {
  // Pages in the log after which a checkpoint is asked for (SQLite's own default).
  static constexpr int kPages = 1000;

  explicit StoreWorker(const std::string& path)
      : path(path), backupPath(path + Prefs::kBackupSuffix), thread([this] { Run(); }) {}
  ~StoreWorker() { Stop(); }

  // Writes a backup still asked for, then ends the thread.
  void Stop() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_one();
    thread.join();
  }

  // The main connection's WAL hook: after each commit, with the log's size in pages. The log
  // starts over at a commit after a checkpoint that caught up; during a burst of sets it cannot,
  // so the next checkpoint is asked for once another kPages have been written.
  static int AfterCommit(void* self, sqlite3*, const char*, int pages) {
    auto& w = *static_cast<StoreWorker*>(self);
    if (w.failed.load(std::memory_order_relaxed)) w.LogFailures();
    if (pages + kPages < w.askAt) w.askAt = kPages;
    if (pages >= w.askAt) {
      w.askAt = pages + kPages;
      w.AskCheckpoint();
    }
    return SQLITE_OK;
  }

  // Main thread, as are AskBackup, WaitForBackups and LogFailures.
  void AskCheckpoint() {
    {
      std::lock_guard lock(mutex);
      if (checkpointAsked) return;
      checkpointAsked = true;
    }
    wake.notify_one();
  }

  // A backup of the store as it is now. Backups asked for while one waits are the same copy,
  // which is made after the last of them.
  void AskBackup() {
    {
      std::lock_guard lock(mutex);
      ++backupsAsked;
    }
    wake.notify_one();
  }

  // Waits for every backup asked for so far; true if the last one written was (a failure waits
  // in LogFailures).
  bool WaitForBackups() {
    std::unique_lock lock(mutex);
    written.wait(lock, [&] { return backupsDone >= backupsAsked; });
    return !lastBackupFailed;
  }

  // Logs what failed on the worker since the last call: log lines (and the trace they reach)
  // only ever come from the main thread.
  void LogFailures() {
    std::vector<Failure> lines;
    {
      std::lock_guard lock(mutex);
      lines.swap(failures);
      failed.store(false, std::memory_order_relaxed);
    }
    for (const Failure& f : lines) f.error ? Log::Error(f.line) : Log::Warning(f.line);
  }

  void Run() {
    sqlite3* db = nullptr;
    for (;;) {
      bool checkpoint = false;
      std::uint64_t backup = 0;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return checkpointAsked || backupsAsked > backupsDone || stop; });
        checkpoint = checkpointAsked && !stop;
        checkpointAsked = false;
        if (backupsAsked > backupsDone) backup = backupsAsked;
        if (stop && !backup) break;
      }
      std::string openError;
      if (!db) Open(db, openError);
      if (checkpoint && db) {
        const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && !checkpointReported) {
          checkpointReported = true;
          Fail("Prefs: cannot checkpoint " + path + ": " + sqlite3_errmsg(db), false);
        }
      } else if (checkpoint && !checkpointReported) {
        checkpointReported = true;
        Fail("Prefs: cannot open " + path + " to checkpoint it: " + openError, false);
      }
      if (backup) {
        std::string line =
            db ? WriteBackup(db, path, backupPath)
               : "Prefs: cannot back up " + path + " to " + backupPath + ": cannot open the store: " + openError;
        {
          std::lock_guard lock(mutex);
          backupsDone = backup;
          lastBackupFailed = !line.empty();
        }
        if (!line.empty()) Fail(std::move(line), true);
        written.notify_all();
      }
    }
    sqlite3_close_v2(db);
  }

  bool Open(sqlite3*& db, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      return true;
    }
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    db = nullptr;
    return false;
  }

  // Worker: a line for the main thread to log.
  void Fail(std::string line, bool error) {
    std::lock_guard lock(mutex);
    failures.push_back({std::move(line), error});
    failed.store(true, std::memory_order_relaxed);
  }

  const std::string path;
  const std::string backupPath;
  int askAt = kPages;  // main thread only
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable written;
  bool checkpointAsked = false;
  std::uint64_t backupsAsked = 0;
  std::uint64_t backupsDone = 0;
  bool lastBackupFailed = false;  // the backup numbered backupsDone
  bool stop = false;
  struct Failure {
    std::string line;
    bool error;  // else a warning
  };
  std::vector<Failure> failures;    // not yet logged
  std::atomic<bool> failed{false};  // failures is not empty
  bool checkpointReported = false;  // worker only: a failing checkpoint is reported once
  std::thread thread;               // last: starts once the rest is built
};

}  // namespace sky::store

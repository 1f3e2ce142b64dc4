/*
 * Exercises an SQLite-backed key-value store from outside: typed reads, survival of kills, bad or
 * missing files, backups, repair of odd values, read-only folders and full disks. A typical test
 * opens a store in a fresh temporary folder, closes it by ending a scope, changes the files on
 * disk, then reopens the folder and checks both the values and the log lines. The log capture
 * starts after the set-up, so its counts cover just the step under test. Work that kills, drops
 * rights or mounts a disk runs in a forked child, which can report to the parent by its exit
 * status or through a pipe, as a failed expectation inside it would be lost.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/prefs/PrefsService.h"
#include "support/TempDir.h"

namespace sky {
namespace {
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, with no error. The stream buffer
// iterators keep whitespace and the binary mode keeps every byte, so results can be compared byte
// for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `child` in a forked process and returns its wait status. The child never returns into
// the test runner: it exits with what `child` returns (or dies by its own hand).
int RunChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  // Unlike exit, _exit runs no exit handlers or static destructors and does not flush stdio
  // buffers copied from the parent, so the runner's pending output is not printed twice. Objects
  // local to `child` are still destroyed when it returns.
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(PrefsTest, EachTypeReadsBackAndAbsentOrOtherTypedKeysGiveTheDefault) {
  auto prefs = Prefs::InMemory();
  EXPECT_FALSE(prefs->HasKey("TotalCoin"));
  EXPECT_EQ(prefs->GetInt("TotalCoin", 17), 17);
  EXPECT_EQ(prefs->GetString("StageIdList", "none"), "none");

  // The smallest int. It is written as a subtraction because 2147483648 does not fit an int, so
  // negating that literal would give a wider type.
  ASSERT_TRUE(prefs->SetInt("TotalCoin", -2147483647 - 1));
  ASSERT_TRUE(prefs->SetFloat("Volume", 0.75f));
  ASSERT_TRUE(prefs->SetString("StageIdList", "3,1,2"));
  EXPECT_EQ(prefs->GetInt("TotalCoin"), -2147483647 - 1);
  EXPECT_FLOAT_EQ(prefs->GetFloat("Volume"), 0.75f);
  EXPECT_EQ(prefs->GetString("StageIdList"), "3,1,2");

  // A key holds one value of one type; reading it as another type gives the default.
  EXPECT_EQ(prefs->GetInt("Volume", 5), 5);
  // No conversion takes place between numbers either: the stored integer is not turned into a
  // float, and the default 1.5 comes back.
  EXPECT_FLOAT_EQ(prefs->GetFloat("TotalCoin", 1.5f), 1.5f);
  EXPECT_EQ(prefs->GetString("TotalCoin", "x"), "x");
  // A set replaces the type along with the value, so the integer is gone and the next integer read
  // falls back to 9.
  ASSERT_TRUE(prefs->SetString("TotalCoin", "many"));
  EXPECT_EQ(prefs->GetInt("TotalCoin", 9), 9);
  EXPECT_EQ(prefs->GetString("TotalCoin"), "many");

  EXPECT_TRUE(prefs->DeleteKey("TotalCoin"));
  EXPECT_FALSE(prefs->HasKey("TotalCoin"));
  EXPECT_TRUE(prefs->DeleteKey("TotalCoin")) << "deleting an absent key is not a failure";
}

TEST(PrefsTest, KeysAndValuesAreDataNeverSql) {
  auto prefs = Prefs::InMemory();
  // The quote and bracket would end a string literal and run the DROP if the text were pasted into
  // a statement. It serves as key and as value, so both places are tried.
  const std::string nasty = "x'); DROP TABLE prefs; --";
  // The length is passed because the constructor without it would stop at the NUL and leave just
  // "a".
  const std::string withNul("a\0b", 3);
  ASSERT_TRUE(prefs->SetString(nasty, nasty));
  ASSERT_TRUE(prefs->SetString("", ""));
  ASSERT_TRUE(prefs->SetString(withNul, withNul));
  EXPECT_EQ(prefs->GetString(nasty), nasty);
  EXPECT_TRUE(prefs->HasKey(""));
  EXPECT_EQ(prefs->GetString("", "default"), "");
  EXPECT_EQ(prefs->GetString(withNul), withNul);
  EXPECT_FALSE(prefs->HasKey("a")) << "a key with a NUL byte is not cut at it";
}

TEST(PrefsTest, NotANumberIsRefusedWithAnError) {
  auto prefs = Prefs::InMemory();
  LogCapture logs;
  // SQLite turns a bound NaN into NULL, which would not read back as a float. The set must
  // therefore fail as a whole: false is returned, no key appears and one error names the key.
  EXPECT_FALSE(prefs->SetFloat("Volume", std::nanf("")));
  EXPECT_FALSE(prefs->HasKey("Volume"));
  EXPECT_EQ(logs.Count(LogLevel::Error, "Volume"), 1);
}

TEST(PrefsTest, ValuesSurviveReopening) {
  test::TempDir dir;
  {
    auto prefs = Prefs::Open(dir.Path());
    ASSERT_TRUE(prefs->Persistent());
    EXPECT_EQ(prefs->Path(), dir.File("prefs.sqlite3"));
    prefs->SetInt("CLEARED_LEVEL", 4);
    prefs->SetFloat("Volume", 0.25f);
    prefs->SetString("StageIdList", "1,2");
    prefs->SetInt("GDPR_OK", 1);
    // A delete has to reach the file like a set does, so the reopened store must not bring this
    // key back.
    prefs->DeleteKey("GDPR_OK");
  }
  auto prefs = Prefs::Open(dir.Path());
  EXPECT_EQ(prefs->GetInt("CLEARED_LEVEL"), 4);
  EXPECT_FLOAT_EQ(prefs->GetFloat("Volume"), 0.25f);
  EXPECT_EQ(prefs->GetString("StageIdList"), "1,2");
  EXPECT_FALSE(prefs->HasKey("GDPR_OK"));
}

TEST(PrefsTest, AProcessKilledRightAfterASetKeepsTheValue) {
  test::TempDir dir;
  // The store is opened inside the child, after the fork, because an SQLite connection must not be
  // carried across one.
  const int status = RunChild([&] {
    auto prefs = Prefs::Open(dir.Path());
    for (int i = 1; i <= 50; ++i) prefs->SetInt("TotalCoin", i);
    prefs->SetString("StageIdList", "5,4");
    prefs->SetFloat("Volume", 0.5f);
    raise(SIGKILL);  // no destructor, no close, no checkpoint
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // SQLite removes this log when the last connection closes cleanly. Finding it shows that the
  // kill came first, so the reads below depend on the log being replayed on open.
  ASSERT_TRUE(fs::exists(dir.File("prefs.sqlite3-wal"))) << "the commits sit in the write-ahead log";
  auto prefs = Prefs::Open(dir.Path());
  EXPECT_EQ(prefs->GetInt("TotalCoin"), 50);
  EXPECT_EQ(prefs->GetString("StageIdList"), "5,4");
  EXPECT_FLOAT_EQ(prefs->GetFloat("Volume"), 0.5f);
}

TEST(PrefsTest, AKillFromOutsideWhileTheLogIsFoldedBackLosesNoSetThatReturned) {
  // The child reports each set once it has returned; the parent kills it at once after reading
  // the count it waits for, mid-stream, while the log passes its checkpoint size again and again.
  for (const int killAfter : {1500, 4321, 9000}) {
    // The three counts stop the child at different points of its write stream, so the kill does
    // not hit one fixed state of the log.
    SCOPED_TRACE(killAfter);
    test::TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      auto prefs = Prefs::Open(dir.Path());
      for (int i = 1;; ++i) {
        // Stage keys repeat every 40 rounds, so old rows keep being overwritten. After round i
        // returns, Stage(i % 40) holds i until round i + 40.
        if (!prefs->SetInt("TotalCoin", i) || !prefs->SetString("Stage" + std::to_string(i % 40), std::to_string(i)))
          _exit(3);
        // Sent once both sets have returned, so a count that the parent reads is a promise that
        // round i is kept. A write this small goes into a pipe whole, so the parent never reads
        // half a count.
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
      }
    }
    // With the parent's own write end closed, read returns 0 when the child dies early. If it
    // stayed open, the loop below could wait for ever.
    close(fds[1]);
    int acked = 0;
    while (acked < killAfter && read(fds[0], &acked, sizeof acked) == sizeof acked) {
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    // A child that left by itself with 3 or 4 shows up here as an exit, not as a signal.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_EQ(acked, killAfter);

    LogCapture log;
    auto prefs = Prefs::Open(dir.Path());
    // Replaying the log of a killed process is normal recovery: it must not be reported as damage
    // or lead to a restore.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().message;
    // At least, not equal: the child may have finished further rounds between the count being read
    // and the kill arriving.
    EXPECT_GE(prefs->GetInt("TotalCoin"), acked);
    // The last 40 rounds touch each Stage key once. For 1500 they are 1461 to 1500, and 1461 % 40
    // is 21, so Stage21 must hold 1461, or 1501 or later if the child ran on.
    for (int i = acked - 39; i <= acked; ++i)
      EXPECT_GE(std::stoi(prefs->GetString("Stage" + std::to_string(i % 40), "0")), i) << i;
  }
}

// One way to spoil a store. `make` gets the path of the main file and expects nothing there yet;
// it leaves something that cannot be used as a store.
struct BadStore {
  const char* name;
  std::function<void(const std::string& path)> make;
};

class PrefsBadStoreTest : public testing::TestWithParam<BadStore> {};

TEST_P(PrefsBadStoreTest, IsMovedAsideAndAFreshStoreIsUsed) {
  test::TempDir dir;
  const std::string path = dir.File("prefs.sqlite3");
  GetParam().make(path);
  const bool wasDir = fs::is_directory(path);
  // Taken before the open, so it can be compared with what is moved aside. A directory has no
  // bytes to read, so that case compares nothing.
  const std::string before = wasDir ? "" : ReadAll(path);

  LogCapture logs;
  {
    auto prefs = Prefs::Open(dir.Path());
    ASSERT_TRUE(prefs->Persistent());
    EXPECT_EQ(prefs->GetInt("TotalCoin", 0), 0) << "the game goes on with defaults";
    ASSERT_TRUE(prefs->SetInt("TotalCoin", 3));
  }
  std::string aside;
  // The end of the new name is not known beforehand, so the folder is searched for its beginning.
  // The log files moved along with a store share that beginning and are skipped, or one of them
  // could be taken for the store itself.
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().filename().string().starts_with("prefs.sqlite3.bad-") &&
        !e.path().filename().string().ends_with("-wal") && !e.path().filename().string().ends_with("-shm"))
      aside = e.path().string();
  ASSERT_FALSE(aside.empty()) << "the bad store is kept beside the fresh one";
  // Compared as a bool so that a failure does not print the binary contents of both files.
  EXPECT_TRUE((wasDir ? "" : ReadAll(aside)) == before) << "moved, not altered";
  ASSERT_EQ(logs.Count(LogLevel::Error, "Prefs:"), 1);
  EXPECT_EQ(logs.Count(LogLevel::Error, path + " ("), 1) << logs.Lines()[0].message;
  EXPECT_EQ(logs.Count(LogLevel::Error, "moved it to " + aside), 1) << logs.Lines()[0].message;
  EXPECT_EQ(Prefs::Open(dir.Path())->GetInt("TotalCoin"), 3) << "the fresh store persists";
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefsBadStoreTest,
                         testing::Values(BadStore{"Garbage",
                                                  [](const std::string& p) {
                                                    // The temporary stream is closed at the end of the
                                                    // statement, so the bytes are on disk before the
                                                    // store is opened.
                                                    std::ofstream(p)
                                                        << "these bytes were never a database, whatever the name says\n"
                                                        << std::string(4000, 'x');
                                                  }},
                                         BadStore{"Directory", [](const std::string& p) { fs::create_directory(p); }},
                                         BadStore{"DamagedPages",
                                                  [](const std::string& p) {
                                                    {
                                                      // The inner scope closes the store first. That folds
                                                      // its log into the main file, so the damage below
                                                      // hits pages in use and no log can put them right.
                                                      auto prefs = Prefs::Open(fs::path(p).parent_path().string());
                                                      // 400 values of 200 bytes make 80,000 bytes, so the
                                                      // file reaches well past the part that is
                                                      // overwritten.
                                                      for (int i = 0; i < 400; ++i)
                                                        prefs->SetString("key" + std::to_string(i),
                                                                         std::string(200, 'v'));
                                                    }
                                                    // Keep the header, scribble over the b-tree pages.
                                                    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                                                    // With SQLite's default pages of 4096 bytes, the
                                                    // write starts 16 bytes into page 2 and covers
                                                    // 12,288 bytes up to offset 16,400: the rest of page
                                                    // 2, pages 3 and 4, and the first 16 bytes of page
                                                    // 5. Page 1 keeps the file header, so the file still
                                                    // looks like a database.
                                                    f.seekp(4096 + 16);
                                                    const std::string junk(3 * 4096, '\xA5');
                                                    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
                                                  }},
                                         BadStore{"ForeignDatabase",
                                                  [](const std::string& p) {
                                                    // A real SQLite file whose prefs table has another shape.
                                                    sqlite3* db = nullptr;
                                                    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
                                                    // The file is sound and has a table of the right
                                                    // name, so neither a damage check nor a check for
                                                    // the table alone would turn it down; the key and
                                                    // value columns are what is missing.
                                                    ASSERT_EQ(
                                                        sqlite3_exec(db, "CREATE TABLE prefs (id INTEGER PRIMARY KEY)",
                                                                     nullptr, nullptr, nullptr),
                                                        SQLITE_OK);
                                                    sqlite3_close(db);
                                                  }}),
                         [](const testing::TestParamInfo<BadStore>& info) { return std::string(info.param.name); });

TEST_P(PrefsBadStoreTest, WithABackupTheBackupIsRestoredWithOneLine) {
  test::TempDir dir;
  const std::string path = dir.File("prefs.sqlite3");
  {
    auto prefs = Prefs::Open(dir.Path());
    prefs->SetInt("TotalCoin", 40);
    prefs->SetInt("CLEARED_LEVEL", 3);
    ASSERT_TRUE(prefs->Backup());
    // Set after the backup, so 45 is lost with the main file and 40 is the value to expect.
    prefs->SetInt("TotalCoin", 45);  // the level under way when the store was damaged
  }
  // Clears the place for `make`: the directory could not be created over a file, and the foreign
  // table could not be created in a database that already has a prefs table.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
  GetParam().make(path);

  // Must come after `make`. The DamagedPages case opens a store itself, finds the main file
  // missing beside a backup, restores it and logs that; captured earlier, the line would spoil the
  // count of one.
  LogCapture logs;
  auto prefs = Prefs::Open(dir.Path());
  ASSERT_TRUE(prefs->Persistent());
  EXPECT_EQ(prefs->GetInt("TotalCoin"), 40) << "at most the current level's coins are lost";
  EXPECT_EQ(prefs->GetInt("CLEARED_LEVEL"), 3);
  ASSERT_EQ(logs.Lines().size(), 1u);
  EXPECT_EQ(logs.Count(LogLevel::Error, "restored the backup of "), 1) << logs.Lines()[0].message;
  EXPECT_EQ(logs.Count(LogLevel::Error, path + ".backup"), 1) << logs.Lines()[0].message;
  EXPECT_TRUE(fs::exists(path + ".backup")) << "the backup stays for the next time";
}

TEST(PrefsTest, ADamagedBackupIsNotRestoredAndIsMovedAsideToo) {
  test::TempDir dir;
  const std::string path = dir.File("prefs.sqlite3");
  std::ofstream(path) << std::string(5000, 'x');
  std::ofstream(path + ".backup") << std::string(5000, 'y');
  LogCapture logs;
  auto prefs = Prefs::Open(dir.Path());
  EXPECT_TRUE(prefs->Persistent());
  EXPECT_FALSE(prefs->HasKey("TotalCoin"));
  // Two unusable files still give a single line, which names the backup as well.
  ASSERT_EQ(logs.Lines().size(), 1u);
  EXPECT_EQ(logs.Count(LogLevel::Error, "started a fresh store (the backup " + path + ".backup was unusable too"), 1)
      << logs.Lines()[0].message;
  EXPECT_FALSE(fs::exists(path + ".backup"));
}

TEST(PrefsTest, ABackupIsAWholeCopyAndInMemoryStoresHaveNone) {
  test::TempDir dir;
  auto prefs = Prefs::Open(dir.Path());
  prefs->SetInt("TotalCoin", 7);
  prefs->SetString("StageIdList", "2,1");
  ASSERT_TRUE(prefs->Backup());
  prefs->SetInt("TotalCoin", 8);
  ASSERT_TRUE(prefs->Backup()) << "a second backup replaces the first";
  EXPECT_EQ(prefs->BackupInt("TotalCoin"), 8);
  // BackupInt does not convert, so text gives no value, just as an absent key would.
  EXPECT_EQ(prefs->BackupInt("StageIdList"), std::nullopt) << "text is not an integer";
  // The copy is written under this name and then renamed, so a leftover would mean the last step
  // did not happen.
  EXPECT_FALSE(fs::exists(prefs->BackupPath() + "-tmp"));
  EXPECT_FALSE(Prefs::InMemory()->Backup());
}

// A level's end asks for its backup without waiting for the files to be written and synced.
TEST(PrefsTest, ABackupAskedForSoonIsWrittenByCloseAndAFailureIsLoggedOnce) {
  test::TempDir dir;
  {
    auto prefs = Prefs::Open(dir.Path());
    prefs->SetInt("TotalCoin", 7);
    prefs->BackupSoon();
    EXPECT_EQ(prefs->BackupInt("TotalCoin"), 7) << "reading the backup waits for the copy under way";
    prefs->SetInt("TotalCoin", 8);
    // Asked for right before the scope ends, so the destructor has to finish the copy. If it
    // dropped the request, the backup would still hold 7.
    prefs->BackupSoon();
  }
  {
    auto prefs = Prefs::Open(dir.Path());
    EXPECT_EQ(prefs->BackupInt("TotalCoin"), 8) << "closing the store writes the copy still asked for";
    EXPECT_FALSE(fs::exists(prefs->BackupPath() + "-tmp"));
  }
  // A folder where the backup goes: the copy cannot be renamed over it.
  const std::string target = dir.File("prefs.sqlite3.backup");
  fs::remove(target);
  // A file cannot be renamed over a directory, and the inner folder also keeps the directory from
  // being removed as an empty one.
  fs::create_directories(target + "/in-the-way");
  LogCapture logs;
  {
    auto prefs = Prefs::Open(dir.Path());
    EXPECT_FALSE(prefs->Backup());
    EXPECT_EQ(logs.Count(LogLevel::Error, "Prefs: cannot back up "), 1) << "a waited-for failure is logged at once";
    // Drops the line logged by Backup, so that the count after the scope belongs to BackupSoon
    // alone.
    logs.Clear();
    prefs->BackupSoon();
  }
  // Checked after the scope because the copy runs in the background: closing the store waits for
  // it, and its failure is sure to have been logged by then.
  EXPECT_EQ(logs.Count(LogLevel::Error, "Prefs: cannot back up "), 1);
  EXPECT_EQ(logs.Count(LogLevel::Error, target), 1);
  EXPECT_FALSE(fs::exists(target + "-tmp")) << "the failed copy is removed";
  EXPECT_TRUE(fs::exists(target + "/in-the-way"));
}

TEST(PrefsTest, ReadIntRepairsAValueOfTheWrongTypeAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(Prefs&)> store;
    std::optional<int> backup;  // what the backup holds for the key
    int expected;
    const char* logged;
  };
  // The four outcomes of a repair: " 120 " converts once its spaces are ignored, 64.0 has no
  // fraction and becomes 64, "many" cannot convert and takes 30 from the backup, and 2.5 has
  // neither way out, so the key is removed and the default 5 is read.
  const Case cases[] = {
      {"text", [](Prefs& p) { p.SetString("TotalCoin", " 120 "); }, std::nullopt, 120, "stored it as the integer 120"},
      {"whole float", [](Prefs& p) { p.SetFloat("TotalCoin", 64.0f); }, std::nullopt, 64, "held a float"},
      {"words", [](Prefs& p) { p.SetString("TotalCoin", "many"); }, 30, 30, "restored 30 from the backup"},
      {"fraction", [](Prefs& p) { p.SetFloat("TotalCoin", 2.5f); }, std::nullopt, 5, "removed it, so it reads as 5"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    auto prefs = Prefs::Open(dir.Path());
    if (c.backup) {
      // The backup is made while the key still holds an integer; `store` then spoils just the main
      // file.
      prefs->SetInt("TotalCoin", *c.backup);
      ASSERT_TRUE(prefs->Backup());
    }
    c.store(*prefs);
    LogCapture logs;
    EXPECT_EQ(prefs->ReadInt("TotalCoin", 5), c.expected) << c.name;
    EXPECT_EQ(logs.Lines().size(), 1u) << c.name;
    EXPECT_TRUE(logs.Contains(c.logged)) << c.name << ": " << (logs.Lines().empty() ? "" : logs.Lines()[0].message);
    logs.Clear();
    // After the fraction case the key is absent, so 5 is now a plain default and gives no log
    // line.
    EXPECT_EQ(prefs->ReadInt("TotalCoin", 5), c.expected) << c.name << ": repaired in the store";
    EXPECT_TRUE(logs.Lines().empty()) << c.name << ": reported once";
  }
  // A blob, written as a foreign program would.
  test::TempDir dir;
  auto prefs = Prefs::Open(dir.Path());
  // Creates the row, as the UPDATE below would otherwise match nothing.
  prefs->SetInt("TotalCoin", 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("prefs.sqlite3").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = x'00ff' WHERE key = 'TotalCoin'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  LogCapture logs;
  // The default equals the integer stored before, so this value alone proves little; the log line
  // and the missing key show that the blob was found and removed.
  EXPECT_EQ(prefs->ReadInt("TotalCoin", 0), 0);
  EXPECT_EQ(logs.Count(LogLevel::Error, "\"TotalCoin\" held a blob"), 1);
  EXPECT_FALSE(prefs->HasKey("TotalCoin"));
}

TEST(PrefsTest, AReadOnlyUserDirIsAnErrorThatSaysSoAndTheGameGoesOnInMemory) {
  test::TempDir dir;
  const std::string userDir = dir.File("user");
  fs::create_directory(userDir);
  // The temporary store closes at the end of the statement, which puts 6 into the main file. The
  // 42 set below stays in the log because `writer` is kept open, so the child has to read both
  // files.
  Prefs::Open(userDir)->SetInt("CLEARED_LEVEL", 6);
  // A set still in the write-ahead log (a store left open, or killed, before its checkpoint).
  auto writer = Prefs::Open(userDir);
  writer->SetInt("TotalCoin", 42);
  ASSERT_GT(fs::file_size(userDir + "/prefs.sqlite3-wal"), 0u);
  // The other user needs search permission on the outer folder to reach the inner one, which then
  // denies writing to everybody but root.
  chmod(dir.Path().c_str(), 0755);
  chmod(userDir.c_str(), 0555);
  // Root writes anywhere, so the check runs as an unprivileged user.
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const int status = RunChild([&] {
    // The group goes first: once the user id has been given up, the process may no longer change
    // its group.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return 10;
    LogCapture logs;
    auto prefs = Prefs::Open(userDir);
    if (prefs->Persistent()) return 11;
    if (logs.Count(LogLevel::Error, "user dir " + userDir + " is read-only") != 1) return 12;
    if (prefs->GetInt("CLEARED_LEVEL") != 6) return 13;  // what the file held is still read
    if (prefs->GetInt("TotalCoin") != 42) return 13;     // and what its log held
    if (!prefs->SetInt("CLEARED_LEVEL", 7) || prefs->GetInt("CLEARED_LEVEL") != 7) return 14;
    return 0;
  });
  // Gives the write permission back, so that the store can be opened normally below and the
  // temporary folder can be emptied.
  chmod(userDir.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 persistent, 12 no error line, 13 lost value, 14 no write";
  EXPECT_EQ(Prefs::Open(userDir)->GetInt("CLEARED_LEVEL"), 6) << "nothing reached the read-only file";
}

// A child process with a file system of its own, `kib` KiB of tmpfs mounted at `dir`, runs
// `child`; its status, or 77 when this machine lets no process mount one.
constexpr int kNoMount = 77;
// The mount lives in a mount namespace of the child's own. It vanishes with the child, and the
// parent sees nothing that was written there, so `child` has to do its checks itself and answer by
// exit status.
int RunOnSmallDisk(const std::string& dir, int kib, const std::function<int()>& child) {
  return RunChild([&] {
    // Read before unshare: in a new user namespace without a mapping, these calls return the
    // overflow id instead of the real one.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
      // Unprivileged: a user namespace of one's own may still mount a tmpfs.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNoMount;
      // The kernel takes an id map in one write, so a short write counts as failure and is not
      // continued.
      auto put = [](const char* file, const std::string& text) {
        const int fd = open(file, O_WRONLY);
        const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        return ok;
      };
      // An unprivileged process may write gid_map only after setgroups has been denied, so this
      // comes first. Its result is not checked, as a refusal shows in the gid_map write.
      put("/proc/self/setgroups", "deny");
      // Maps id 0 inside to the caller's id outside, for a range of one: user 1000 writes "0 1000
      // 1". Being root inside is what allows the mount.
      if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return kNoMount;
    }
    // Mounts may be shared between namespaces. Making the whole tree private keeps the tmpfs from
    // appearing in the parent's.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoMount;
    const std::string size = "size=" + std::to_string(kib) + "k";
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, size.c_str()) != 0) return kNoMount;
    return child();
  });
}

// Fills the file system holding `path` with it; true once the disk is full.
bool FillDisk(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  // A short write returns more than 0 and the loop goes on, so it ends only when not one more byte
  // fits or an error occurs.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // Read before close, which may change errno. Any error other than a full disk makes the result
  // false.
  const bool full = errno == ENOSPC;
  close(fd);
  return full;
}

TEST(PrefsTest, ADiskThatFillsIsNoDamageTheGamePlaysOnFromMemoryAndWritesAgainWhenThereIsRoom) {
  // Exit codes name the first broken promise.
  enum {
    // The values count up from 0 and match the numbers in the message at the end of the test, so a
    // new code must be added to both in the same place.
    kOk,
    kFull,
    kSetRefused,
    kNotUnsaved,
    kLostValue,
    kNotToldOnce,
    kMovedAside,
    kNotSavedAgain,
    kNotPersisted,
    kBackupGone
  };
  struct Case {
    const char* name;
    bool fillBeforeOpen;  // else the disk fills during play
  };
  for (const Case c : {Case{"during play", false}, Case{"before launch", true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string user = dir.File("user");
    fs::create_directory(user);
    const int status = RunOnSmallDisk(user, 512, [&] {
      const std::string filler = user + "/filler";
      {
        auto prefs = Prefs::Open(user);
        prefs->SetInt("CLEARED_LEVEL", 3);
        prefs->SetInt("TotalCoin", 40);
        // The backup now holds level 3. It is checked again further down to show that the full
        // disk did not cost it.
        if (!prefs->Backup()) return kBackupGone;
      }
      LogCapture logs;
      std::vector<bool> told;
      if (c.fillBeforeOpen && !FillDisk(filler)) return kFull;
      auto prefs = Prefs::Open(user);
      prefs->OnUnsavedChange([&](bool unsaved) { told.push_back(unsaved); });
      if (!c.fillBeforeOpen && !FillDisk(filler)) return kFull;
      // A level or two of play on the full disk: many sets, each of them kept.
      for (int coin = 41; coin <= 400; ++coin)
        if (!prefs->SetInt("TotalCoin", coin) ||
            !prefs->SetString("Stage", std::string(300, 's') + std::to_string(coin)))
          return kSetRefused;
      // The loop above made 360 rounds with about 300 bytes of text each, and every set had to
      // return true although the file could not take them.
      if (!prefs->SetInt("CLEARED_LEVEL", 5)) return kSetRefused;
      if (!prefs->Unsaved()) return kNotUnsaved;
      prefs->BackupSoon();  // the level's end: no copy of a file that is behind
      if (prefs->GetInt("CLEARED_LEVEL") != 5 || prefs->GetInt("TotalCoin") != 400) return kLostValue;
      // Hundreds of sets go by on the full disk, but the listener hears one change and the log
      // gets one error, not one for each set.
      if (told != std::vector<bool>{true} || logs.Count(LogLevel::Error, "cannot write " + prefs->Path()) != 1)
        return kNotToldOnce;
      for (const auto& e : fs::directory_iterator(user))
        if (e.path().filename().string().find(".bad-") != std::string::npos) return kMovedAside;
      // Still 3 and not 5: the request made above must neither replace the good copy nor destroy
      // it.
      if (prefs->BackupInt("CLEARED_LEVEL") != 3) return kBackupGone;
      // Room again: a few more sets and the values are in the file.
      fs::remove(filler);
      // Sets are what prompt another try at the file, and the first need not do it, so up to 20
      // are allowed. The loop stops once nothing is unsaved.
      for (int i = 0; i < 20 && prefs->Unsaved(); ++i) prefs->SetInt("TotalCoin", 401);
      if (prefs->Unsaved() || told != std::vector<bool>{true, false}) return kNotSavedAgain;
      if (logs.Count(LogLevel::Warning, "can be written again") != 1) return kNotSavedAgain;
      // Closes the store first, so the new one can know 5 and 401 only from the file.
      prefs.reset();
      auto reopened = Prefs::Open(user);
      if (reopened->GetInt("CLEARED_LEVEL") != 5 || reopened->GetInt("TotalCoin") != 401) return kNotPersisted;
      return kOk;
    });
    // Comes before the exit status check, since 77 means that the test could not run here, not
    // that it failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kOk) << "1 not full, 2 set refused, 3 not unsaved, 4 lost value, 5 not told once, "
                                           "6 moved aside, 7 not saved again, 8 not persisted, 9 backup gone";
  }
}

TEST(PrefsTest, AMissingOrEmptyStoreBesideAGoodBackupIsRestoredNotStartedFresh) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  // None of these is damage in SQLite's eyes: it creates a missing file, takes one of zero length
  // for an empty database, and the third has a proper but empty table. The store has to notice
  // that the values are gone and turn to the backup.
  const Case cases[] = {
      {"missing", [](const std::string& p) { fs::remove(p); }},
      {"empty file", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }},
      {"store without values",
       [](const std::string& p) {
         fs::remove(p);
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.File("prefs.sqlite3");
    {
      auto prefs = Prefs::Open(dir.Path());
      prefs->SetInt("CLEARED_LEVEL", 7);
      ASSERT_TRUE(prefs->Backup());
    }
    // A leftover log could bring back the old values and hide the loss that `make` sets up.
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(path + suffix);
    c.make(path);
    LogCapture logs;
    {
      auto prefs = Prefs::Open(dir.Path());
      EXPECT_EQ(prefs->GetInt("CLEARED_LEVEL"), 7);
      EXPECT_EQ(logs.Count(LogLevel::Error, "restored the backup"), 1);
      prefs->SetInt("CLEARED_LEVEL", 8);
      prefs->BackupSoon();
    }
    // A restored store must go on making backups: the 8 set after the restore replaces the 7 it
    // came from.
    EXPECT_EQ(Prefs::Open(dir.Path())->BackupInt("CLEARED_LEVEL"), 8);
  }
}

TEST(PrefsTest, AStoredIntegerOutsideItsRangeIsRepairedFromTheBackupOrToTheDefault) {
  for (const std::optional<int> backup : {std::optional<int>(3), std::optional<int>(-1), std::optional<int>()}) {
    test::TempDir dir;
    auto prefs = Prefs::Open(dir.Path());
    if (backup) {
      prefs->SetInt("CLEARED_LEVEL", *backup);
      ASSERT_TRUE(prefs->Backup());
    }
    // SetInt takes any int; the range is applied by ReadInt, so the bad value does get stored.
    prefs->SetInt("CLEARED_LEVEL", -4);
    LogCapture logs;
    // A backup outside the range is no help either: 3 gives 3, while -1 and no backup both give
    // the default 0.
    const int expected = backup && *backup >= 0 ? *backup : 0;
    EXPECT_EQ(prefs->ReadInt("CLEARED_LEVEL", 0, 0), expected);
    EXPECT_EQ(logs.Count(LogLevel::Error, "\"CLEARED_LEVEL\" held -4, outside [0, "), 1);
    EXPECT_EQ(prefs->ReadInt("CLEARED_LEVEL", 0, 0), expected) << "repaired in the store";
    EXPECT_EQ(logs.Lines().size(), 1u);
  }
}

TEST(PrefsServiceTest, OpensFromTheUserDirAndTracesEveryWrite) {
  test::TempDir dir;
  {
    Engine engine;
    // Set before the service is asked for, so that the store opens in this folder; the engine
    // without one at the end of the test gets a store that is not persistent.
    engine.userDir = dir.Path();
    engine.trace.Capture();
    Prefs& prefs = engine.Get<PrefsService>().Store();
    EXPECT_EQ(&PrefsService::Current(), &prefs);
    EXPECT_TRUE(prefs.Persistent());
    prefs.SetInt("TotalCoin", 12);
    prefs.SetString("StageIdList", "1");
    prefs.DeleteKey("StageIdList");
    const auto lines = engine.trace.RecordsOfType("pref");
    // One record for each of the two sets and the delete. The assertion also guards the indexing
    // below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].Has({{"key", "TotalCoin"}, {"value", 12}})) << lines[0];
    EXPECT_TRUE(lines[1].Has({{"value", "1"}})) << lines[1];
    EXPECT_TRUE(lines[2].Has({{"deleted", true}})) << lines[2];
  }
  // The engine is gone by now and its store closed with it, so the 12 is read from the file.
  EXPECT_EQ(Prefs::Open(dir.Path())->GetInt("TotalCoin"), 12);

  Engine noUserDir;
  EXPECT_FALSE(noUserDir.Get<PrefsService>().Store().Persistent());
}

}  // namespace
}  // namespace sky

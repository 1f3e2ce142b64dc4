// What the game keeps is the player's own: the command line, started with a umask that would
// let everyone read and write, leaves every file in the user dir 0600 and every folder 0700,
// and a user dir that an earlier start left open is closed with one log line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace sky {
namespace {

unsigned Mode(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One level with the bot, the game sent to the background and back (reminders are kept), with
// `umask` in force; returns the exit code.
int Play(const test::TempDir& dir, const std::string& user, const char* umask) {
  std::ofstream(dir.File("input.txt")) << "600 background\n660 foreground\n";
  const std::string cmd = std::string("umask ") + umask + " && timeout 120 " + SKY_BINARY_DIR +
                          "/src/skychain sim --autoplay --levels 1 --input " + dir.File("input.txt") + " --data " +
                          SKY_SOURCE_DATA_DIR + " --user-dir " + user + " 2>" + dir.File("err.txt");
  return std::system(("sh -c '" + cmd + "'").c_str());
}

TEST(UserDirPrivate, EveryFileTheGameWritesIs0600AndAnOpenUserDirIsClosed) {
  test::TempDir dir;
  const std::string user = dir.File("user");
  ASSERT_EQ(Play(dir, user, "000"), 0) << Slurp(dir.File("err.txt"));
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
    const bool folder = entry.is_directory();
    files += !folder;
    EXPECT_EQ(Mode(entry.path()), folder ? 0700u : 0600u) << entry.path();
  }
  EXPECT_EQ(Mode(user), 0700u);
  EXPECT_GE(files, 6) << "preferences, event logs, installation id, reminders, remote values, log";

  // An older start (or a copy) left the dir and its files open: the next start closes them.
  ::chmod(user.c_str(), 0755);
  ::chmod((user + "/prefs.sqlite3").c_str(), 0644);
  ASSERT_EQ(Play(dir, user, "022"), 0) << Slurp(dir.File("err.txt"));
  EXPECT_EQ(Mode(user), 0700u);
  EXPECT_EQ(Mode(user + "/prefs.sqlite3"), 0600u);
  const std::string err = Slurp(dir.File("err.txt"));
  EXPECT_NE(err.find("was open to other users (mode 0755"), std::string::npos) << err;
}

}  // namespace
}  // namespace sky

/*
 * Checks how the user dir is created and tightened on a real temporary tree, reading the
 * permission bits back with stat. CreateUserDir is tried on new, existing and blocked paths and
 * explains a refusal through its error string. MakeUserDirPrivate gets a tree whose modes were
 * loosened by hand, and runs twice to show that the second pass has nothing to do.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/UserDir.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Returns 0 when the path cannot be read, which equals none of the modes expected here, so a
// missing path fails its check. stat follows symbolic links, so a link would give its target's
// mode.
unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

TEST(UserDir, CreatedPrivateWithItsParentsAndExistingFoldersKeepTheirMode) {
  test::TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  std::string error;
  ASSERT_TRUE(CreateUserDir(dir.File("share/skychain"), error)) << error;
  EXPECT_EQ(Mode(dir.File("share")), 0700u);
  EXPECT_EQ(Mode(dir.File("share/skychain")), 0700u);
  EXPECT_EQ(Mode(dir.Path()), 0755u) << "a folder that was there is left as it was";
  EXPECT_TRUE(CreateUserDir(dir.File("share/skychain"), error)) << "an existing user dir is fine";
}

TEST(UserDir, AnExistingDirOpenToOthersIsMadePrivateWithOneLogLine) {
  test::TempDir dir;
  const std::string user = dir.File("user");
  std::filesystem::create_directories(user + "/analytics");
  std::ofstream(user + "/prefs.sqlite3") << "x";
  std::ofstream(user + "/analytics/events.jsonl") << "x";
  std::ofstream(dir.File("outside")) << "x";
  // The link leads out of the user dir. Its target starts at 0644 and must still be 0644
  // afterwards, so tightening may not pass through links.
  std::filesystem::create_symlink(dir.File("outside"), user + "/link");
  ::chmod(user.c_str(), 0755);
  ::chmod((user + "/analytics").c_str(), 0775);
  ::chmod((user + "/prefs.sqlite3").c_str(), 0644);
  ::chmod((user + "/analytics/events.jsonl").c_str(), 0666);
  ::chmod(dir.File("outside").c_str(), 0644);
  LogCapture log;
  MakeUserDirPrivate(user);
  const struct {
    std::string path;
    unsigned mode;
  } want[] = {{user, 0700},
              {user + "/analytics", 0700},
              {user + "/prefs.sqlite3", 0600},
              {user + "/analytics/events.jsonl", 0600},
              {dir.File("outside"), 0644}};
  for (const auto& w : want) EXPECT_EQ(Mode(w.path), w.mode) << w.path;
  EXPECT_EQ(log.Count(LogLevel::Info, "was open to other users (mode 0755, 3 entries in it); made private (0700)"), 1);
  log.Clear();
  MakeUserDirPrivate(user);
  EXPECT_TRUE(log.Lines().empty()) << "a private dir is left alone, silently";
}

TEST(UserDir, AFileInTheWayOrAnEmptyNameIsRefused) {
  test::TempDir dir;
  std::ofstream(dir.File("file")) << "x";
  // A plain file at the path itself, a plain file where a parent folder is needed, and no path.
  // The error string is new on each turn, so an earlier message cannot satisfy the check.
  for (const std::string& bad : {dir.File("file"), dir.File("file/sub"), std::string()}) {
    std::string error;
    EXPECT_FALSE(CreateUserDir(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
}  // namespace sky

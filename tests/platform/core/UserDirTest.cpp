/*
 * Checks that CreateUserDir makes missing folders, parents included, readable by their owner
 * alone, leaves existing folders' permissions as they were, and refuses unusable paths with a
 * message. Permissions are read back from the file system with stat.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/core/UserDir.h"
#include "support/TempDir.h"

namespace sky {
namespace {

// Gives the permission bits only, without the file type. A path that cannot be read gives 0, which
// equals none of the expected modes.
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

TEST(UserDir, AFileInTheWayOrAnEmptyNameIsRefused) {
  test::TempDir dir;
  std::ofstream(dir.File("file")) << "x";
  // The three refusals are a plain file at the target, a plain file where a parent folder is
  // needed, and no name at all.
  for (const std::string& bad : {dir.File("file"), dir.File("file/sub"), std::string()}) {
    std::string error;
    EXPECT_FALSE(CreateUserDir(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
}  // namespace sky

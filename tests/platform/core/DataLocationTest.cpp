#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/DataLocation.h"
#include "support/TempDir.h"

namespace sky {
namespace {

namespace fs = std::filesystem;

// A build tree (bin beside data) and an installed tree (bin beside share/skychain), each found
// from the executable's folder alone; the build tree's data wins when both are there.
TEST(DataLocation, FoundBesideTheExecutableInOrder) {
  test::TempDir dir;
  const fs::path root = fs::canonical(dir.Path());
  fs::create_directories(root / "bin");
  const std::string bin = (root / "bin").string();

  EXPECT_TRUE(FindDataDir("", bin).dir.empty()) << "nothing there yet";
  fs::create_directories(root / "share/skychain/scenes");
  DataLocation installed = FindDataDir("", bin);
  EXPECT_EQ(installed.dir, (root / "share/skychain").string());
  EXPECT_EQ(installed.source, "installed");

  fs::create_directories(root / "data/scenes");
  DataLocation build = FindDataDir("", bin);
  EXPECT_EQ(build.dir, (root / "data").string());
  EXPECT_EQ(build.source, "beside the build");

  DataLocation given = FindDataDir("/some/where", bin);
  EXPECT_EQ(given.dir, "/some/where");
  EXPECT_EQ(given.source, "--data");
}

TEST(DataLocation, AFolderWithoutScenesIsNotData) {
  test::TempDir dir;
  fs::create_directories(fs::path(dir.Path()) / "bin");
  fs::create_directories(fs::path(dir.Path()) / "data");  // empty: some other program's folder
  EXPECT_TRUE(FindDataDir("", dir.File("bin")).dir.empty());
}

TEST(DataLocation, TheTestProgramFindsTheCheckoutsData) {
  // The build links <build>/data to the checkout's data; no path is compiled into the binaries.
  const DataLocation found = FindDataDir();
  EXPECT_EQ(found.source, "beside the build");
  EXPECT_EQ(fs::canonical(found.dir), fs::canonical(SKY_SOURCE_DATA_DIR));
}

}  // namespace
}  // namespace sky

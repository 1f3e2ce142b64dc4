#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/Log.h"
#include "tools/RegisterTools.h"

namespace {

// A test that boots the game leaves the game's umask (077) in force for the process; the next
// test in the same program (thread_tests runs them all in one) starts from the usual one again.
class UsualUmask : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { ::umask(022); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new UsualUmask);
  sky::RegisterToolComponents();
  // Tests read log lines through captures; the console only needs errors.
  sky::Log::SetConsoleLevel(sky::LogLevel::Error);
  return RUN_ALL_TESTS();
}

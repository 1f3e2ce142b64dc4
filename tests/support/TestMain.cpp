#include <gtest/gtest.h>

#include "tools/RegisterTools.h"
#include "platform/core/Log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  sky::RegisterToolComponents();
  // Tests read log lines through captures; the console only needs errors.
  sky::Log::SetConsoleLevel(sky::LogLevel::Error);
  return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include "game/GameRegistry.h"
#include "platform/core/Log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  sky::RegisterGameComponents();
  // Tests read log lines through captures; the console only needs errors.
  sky::Log::SetConsoleLevel(sky::LogLevel::Error);
  return RUN_ALL_TESTS();
}

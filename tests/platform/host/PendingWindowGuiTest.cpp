#include <gtest/gtest.h>

#include <string>

#include "platform/host/Window.h"
#include "platform/render/Gl.h"

namespace sky {
namespace {

// A start's window opens on a worker while the caller boots; only the thread that takes it can
// draw, and a window nobody took closes without waiting for ever.
TEST(PendingWindowTest, OpensOnAWorkerAndDrawsOnTheThreadThatTakesIt) {
  { PendingWindow unused(WindowOptions::Offscreen(64, 64)); }
  PendingWindow pending(WindowOptions::Offscreen(64, 32));
  std::string error;
  const auto window = pending.Take(error);
  ASSERT_TRUE(window) << error;
  EXPECT_EQ(window->DrawableSize(), Vec2(64, 32));
  glViewport(0, 0, 64, 32);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_FALSE(pending.Take(error));
  EXPECT_EQ(error, "the window was taken already");
}

}  // namespace
}  // namespace sky

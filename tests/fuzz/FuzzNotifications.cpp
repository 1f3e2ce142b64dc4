// The kept reminder schedule (notifications.json in the user dir, which anyone with the user dir
// can edit): read at start, its due reminders shown (to no desktop), and written back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/scene/Engine.h"
#include "platform/sdk/notifications/NotificationScheduler.h"

namespace {

const std::string& UserDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/skychain-fuzz-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = UserDir() + "/notifications.json";
  std::ofstream(file, std::ios::trunc | std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  sky::Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  engine.userDir = UserDir();
  sky::NotificationScheduler& scheduler = engine.Get<sky::NotificationScheduler>();
  scheduler.AdvanceClock(400 * 24 * 3600.0);
  engine.Frame(1 / 60.f);
  scheduler.CancelAllDisplayedNotifications();
  ::unlink((file + ".bad").c_str());
  return 0;
}

// Notifications headless: nothing is shown; NotificationScheduler still keeps and traces them.
#include "platform/sdk/notifications/DesktopNotifications.h"

namespace sky {
namespace {

class NullNotifications final : public DesktopNotifications {
 public:
  void Show(std::int64_t, const DesktopNotification&) override {}
  void Close(std::int64_t, std::uint32_t) override {}
  void OnShown(std::function<void(std::int64_t, std::uint32_t)>) override {}
  void Flush() override {}
};

}  // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::Null() { return std::make_unique<NullNotifications>(); }

}  // namespace sky

#pragma once
// Shows notifications through the desktop's notification service: freedesktop notifications
// over the D-Bus session bus. Calls run in order on a worker thread of their own, so no frame
// waits on the bus; a missing bus or service costs one warning line, never a failure.
// In the browser the page's notifications; headless nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sky {

/// `text` for a notification service that reads markup in a body: every character that markup
/// gives a meaning (& < > " ') as its entity, so the text shows as it was written and can neither
/// style the body nor add links or images to it.
std::string EscapeNotificationMarkup(std::string_view text);

struct DesktopNotification {
  /// Plain text, as the player should read them (a service that reads markup in the body gets
  /// it escaped; the title is plain text to every service).
  std::string title;
  std::string body;
  /// Icon files (absolute paths), "" for none.
  std::string smallIcon;
  std::string largeIcon;
  /// Urgency hint: 0 low, 1 normal, 2 critical.
  int urgency = 1;
};

class DesktopNotifications {
 public:
  /// The platform's (DesktopNotifications_gio: the bus at `busAddress`, or the session bus when
  /// it is ""; DesktopNotifications_web: the page's Notification API).
  static std::unique_ptr<DesktopNotifications> Platform(std::string busAddress = {});
  /// Shows nothing (DesktopNotifications_null): headless runs, which must not put reminders on
  /// the desktop they happen to run on.
  static std::unique_ptr<DesktopNotifications> Null();

  /// Finishes the calls queued so far (each bounded by a short timeout), then stops.
  virtual ~DesktopNotifications() = default;

  /// Shows notification `localId`; the service's id is remembered for Close.
  virtual void Show(std::int64_t localId, const DesktopNotification& n) = 0;
  /// Closes notification `localId` if it was shown in this run, else the service's id `knownId`
  /// kept from an earlier run (0: none).
  virtual void Close(std::int64_t localId, std::uint32_t knownId) = 0;
  /// Calls `fn(localId, serviceId)` on the worker after each successful Show (post to the main
  /// thread from it). Set before the first Show.
  virtual void OnShown(std::function<void(std::int64_t, std::uint32_t)> fn) = 0;
  /// Blocks until every call queued so far has run (tests).
  virtual void Flush() = 0;
};

}  // namespace sky

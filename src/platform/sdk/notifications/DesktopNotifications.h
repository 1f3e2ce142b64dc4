#pragma once
// Shows notifications through the desktop's notification service: freedesktop notifications
// over the D-Bus session bus. Calls run in order on a worker thread of their own, so no frame
// waits on the bus; a missing bus or service costs one warning line, never a failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sky {

struct DesktopNotification {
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
  /// Talks to the bus at `busAddress`, or to the session bus when it is "".
  explicit DesktopNotifications(std::string busAddress = {});
  /// Finishes the calls queued so far (each bounded by a short timeout), then stops.
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  /// Shows notification `localId`; the service's id is remembered for Close.
  void Show(std::int64_t localId, const DesktopNotification& n);
  /// Closes notification `localId` if it was shown in this run, else the service's id `knownId`
  /// kept from an earlier run (0: none).
  void Close(std::int64_t localId, std::uint32_t knownId);
  /// Calls `fn(localId, serviceId)` on the worker after each successful Show (post to the main
  /// thread from it). Set before the first Show.
  void OnShown(std::function<void(std::int64_t, std::uint32_t)> fn);
  /// Blocks until every call queued so far has run (tests).
  void Flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace sky

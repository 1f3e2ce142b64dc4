#pragma once
// The local-notification scheduler stand-in: channels and scheduled reminders are kept in
// `<user dir>/notifications.json`, so a restart still knows them. A reminder that falls due
// while the game runs is shown through the desktop's notification service at the next frame; one
// that fell due while the game was closed is shown at the next start. Cancelling removes shown
// ones from the desktop and forgets scheduled ones. Headless, reminders are kept, traced and
// shown on no desktop, unless UseBus names a bus.
//
// Time: the wall clock when windowed; headless (sim, tests) a virtual clock that starts at the
// wall time of the engine's start, runs with the frames' real time and can be moved on by hand,
// so a test can jump a week. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"

namespace sky {

class DesktopNotifications;

enum class NotificationImportance { Low, Default, High };
enum class LockScreenVisibility { Public, Private, Secret };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  NotificationImportance importance = NotificationImportance::Default;
  bool enableBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  bool canBypassDnd = false;
  LockScreenVisibility lockScreenVisibility = LockScreenVisibility::Private;
};

struct ScheduledNotification {
  std::string title;
  std::string body;
  /// Icon resources by name ("icon_s"), looked up as `<data dir>/icons/<name>.png`; anything
  /// but a plain name of an installed icon shows no icon.
  std::string smallIcon;
  std::string largeIcon;
  /// Seconds since the epoch, on the scheduler's clock.
  double fireTime = 0;
  int number = 0;
};

class NotificationScheduler : public Service {
 public:
  explicit NotificationScheduler(Engine& engine);
  ~NotificationScheduler() override;

  /// Talks to the bus at `address` instead of the session bus (tests with a private bus).
  void UseBus(const std::string& address);

  void RegisterChannel(const NotificationChannel& channel);
  /// Schedules `n` on channel `channelId`; returns its id, or 0 (with an error line) when the
  /// channel was never registered.
  std::int64_t SendNotification(const ScheduledNotification& n, const std::string& channelId);
  /// Removes every shown reminder of the game from the desktop.
  void CancelAllDisplayedNotifications();
  /// Forgets every scheduled reminder.
  void CancelAllScheduledNotifications();

  /// Seconds since the epoch on this scheduler's clock.
  double Now() const;
  /// Moves the virtual clock on (headless only); due reminders show at the next frame.
  void AdvanceClock(double seconds);

  struct Entry {
    std::int64_t id = 0;
    std::string channel;
    ScheduledNotification n;
    std::uint32_t desktopId = 0;  // the desktop's id once shown
  };
  const std::vector<Entry>& Scheduled() const { return _scheduled; }
  const std::vector<Entry>& Displayed() const { return _displayed; }
  const std::vector<NotificationChannel>& Channels() const { return _channels; }
  /// Waits for the desktop calls queued so far (tests).
  void FlushDesktop();

 private:
  void ShowDue();
  void Show(Entry& e);
  /// The bus UseBus chose, else the platform's when windowed and none headless (first use decides).
  DesktopNotifications& Desktop();
  void Load();
  void Save();
  std::string IconPath(const std::string& name) const;

  Engine& _engine;
  std::string _file;
  std::unique_ptr<DesktopNotifications> _desktop;
  std::vector<NotificationChannel> _channels;
  std::vector<Entry> _scheduled;
  std::vector<Entry> _displayed;
  std::int64_t _nextId = 1;
  double _clockBase = 0;
  double _clockSkip = 0;
  /// Lets callbacks posted from the desktop worker know this scheduler still exists.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace sky

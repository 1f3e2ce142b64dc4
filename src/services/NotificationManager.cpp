/*
 * Registers one notification channel at Start and rebuilds the reminder schedule on application
 * pause events. OnApplicationPause clears old reminders, fills _contents on first need and pairs
 * it with _timeList by index; DoNotification turns each pair into a delay and sends it on the
 * channel Start registered, so both must use _channelId.
 */
#include "services/NotificationManager.h"

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/sdk/notifications/NotificationScheduler.h"

namespace sky {
namespace {

const char* const kTitle = "【Need your help🤮⚡️ Let's SAVE🔥】";
const char* const kBody = "👑Only YOU can save the animals❗️👑";

}  // namespace

void NotificationManager::Describe(TypeBuilder<NotificationManager>& t) {
  t.Field("forDebug", &NotificationManager::forDebug);
}

NotificationManager::NotificationManager() {
  for (NotificationContent* push : {&_push1, &_push2, &_push3, &_push4, &_push5, &_push6, &_push7, &_push8})
    *push = {kTitle, kBody};
}

void NotificationManager::Start() {
  NotificationChannel channel;
  channel.id = _channelId;
  channel.name = "regularly push";
  channel.description = "Notification is pushed regularly";
  channel.importance = NotificationImportance::High;
  channel.enableBadge = false;
  channel.enableLights = false;
  channel.enableVibration = false;
  channel.canBypassDnd = false;
  channel.lockScreenVisibility = LockScreenVisibility::Private;
  GetEngine().Get<NotificationScheduler>().RegisterChannel(channel);
  Node& node = GetNode();
  if (node.Parent()) {
    Log::Warning("NotificationManager on " + node.Path() + ": not a root node, so it is not kept across scene loads");
    return;
  }
  node.DontDestroyOnLoad();
}

void NotificationManager::OnApplicationPause(bool pause) {
  // Runs on leaving and on returning, so a return drops what is pending and a new pause does not
  // stack a second set on the first.
  CancelAllNotification();
  if (!pause) return;
  // Adds the eight texts once: afterwards 8 is no longer below the 8 entries of _timeList.
  if (_contents.size() < _timeList.size())
    _contents.insert(_contents.end(), {_push1, _push2, _push3, _push4, _push5, _push6, _push7, _push8});
  for (std::size_t i = 0; i < _timeList.size() && i < _contents.size(); ++i)
    DoNotification(_timeList[i] - 1, 60 - _decrease, _contents[i].Title, _contents[i].Body);
}

void NotificationManager::DoNotification(int afterHour, int afterMinute, const std::string& title,
                                         const std::string& body) {
  NotificationScheduler& scheduler = GetEngine().Get<NotificationScheduler>();
  // For the entry 12 the arguments are 11 and 54, which makes 11 * 3600 + 54 * 60 = 42840 seconds;
  // with forDebug it is 11 + 54 - 60 = 5 seconds.
  const double delay = forDebug ? static_cast<double>(afterHour + afterMinute - 60)
                                : static_cast<double>(afterHour) * 3600.0 + static_cast<double>(afterMinute) * 60.0;
  ScheduledNotification n;
  n.title = title;
  n.body = body;
  n.smallIcon = "icon_s";
  n.largeIcon = "icon_l";
  n.fireTime = scheduler.Now() + delay;
  n.number = 1;
  scheduler.SendNotification(n, _channelId);
}

void NotificationManager::CancelAllNotification() {
  NotificationScheduler& scheduler = Engine::Current().Get<NotificationScheduler>();
  scheduler.CancelAllDisplayedNotifications();
  scheduler.CancelAllScheduledNotifications();
}

}  // namespace sky

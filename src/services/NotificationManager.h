#pragma once
// Brings the player back with local reminders: each move to the background schedules eight,
// from just under twelve hours to just under a week later; every report first removes the
// reminders shown or scheduled before. One channel, "regularly", registered at the first frame.
// Lives across scene loads.
#include <string>
#include <vector>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneSingleton.h"

namespace sky {

class NotificationManager : public Component, public SceneSingleton<NotificationManager> {
 public:
  struct NotificationContent {
    std::string Title;
    std::string Body;
  };

  static void Describe(TypeBuilder<NotificationManager>& t);
  NotificationManager();
  void Awake() override { ClaimSingleton(*this); }
  /// Registers the channel and keeps the node across scene loads.
  void Start() override;
  void OnApplicationPause(bool pause) override;

  /// Schedules one reminder `afterHour` hours and `afterMinute` minutes from now (seconds with
  /// forDebug: afterHour + afterMinute - 60 of them).
  void DoNotification(int afterHour, int afterMinute, const std::string& title, const std::string& body);
  /// Removes every shown reminder of the game, then every scheduled one.
  static void CancelAllNotification();
  bool SendEventOnOpenFromNotificationIfNeed() { return false; }
  const std::vector<int>& TimeList() const { return _timeList; }
  const std::vector<NotificationContent>& Contents() const { return _contents; }

  /// Shortens every delay from hours to seconds.
  bool forDebug = false;

 private:
  static constexpr int _decrease = 6;
  std::string _channelId = "regularly";
  NotificationContent _push1, _push2, _push3, _push4, _push5, _push6, _push7, _push8;
  NotificationContent _pushOffline;
  std::vector<NotificationContent> _contents;
  std::vector<int> _timeList{12, 24, 48, 72, 96, 120, 144, 168};
};

}  // namespace sky

// Reminders scheduled on the way to the background and removed on the way back, on the
// scheduler's virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/sdk/notifications/NotificationScheduler.h"
#include "services/NotificationManager.h"
#include "support/TempDir.h"

namespace sky {
namespace {

struct Game {
  explicit Game(bool forDebug = false) {
    engine.userDir = dir.Path();
    scheduler = &engine.Get<NotificationScheduler>();
    scheduler->UseBus("unix:path=" + dir.Path() + "/no-bus");  // nothing to show them on
    manager = &engine.scene.CreateNode("NotificationManager").AddComponent<NotificationManager>();
    // Set after the component is created but before its first frame and before any pause is
    // reported, so the first schedule already sees it.
    manager->forDebug = forDebug;
    engine.Frame(1 / 60.f);
  }
  // The event is only queued here; the frame that follows delivers it, so callers can check the
  // result as soon as this returns.
  void Report(DeviceEventType type) {
    engine.input.device.push_back({type});
    engine.Frame(1 / 60.f);
  }
  /// Delays of the scheduled reminders from now, in whole seconds.
  std::vector<long> Delays() const {
    std::vector<long> out;
    // Rounding absorbs the fraction of a second the virtual clock moves between scheduling and
    // reading.
    for (const auto& e : scheduler->Scheduled()) out.push_back(std::lround(e.n.fireTime - scheduler->Now()));
    return out;
  }
  // Declared before the engine, so it is destroyed after it: the user directory exists for as long
  // as the engine does.
  test::TempDir dir;
  Engine engine;
  NotificationScheduler* scheduler = nullptr;
  NotificationManager* manager = nullptr;
};

constexpr long kMinute = 60, kHour = 3600;

TEST(NotificationManager, TheFirstFrameRegistersTheChannel) {
  Game g;
  ASSERT_EQ(g.scheduler->Channels().size(), 1u);
  const NotificationChannel& c = g.scheduler->Channels()[0];
  EXPECT_EQ(c.id, "regularly");
  EXPECT_EQ(c.name, "regularly push");
  EXPECT_EQ(c.description, "Notification is pushed regularly");
  EXPECT_EQ(c.importance, NotificationImportance::High);
  EXPECT_FALSE(c.enableBadge || c.enableLights || c.enableVibration || c.canBypassDnd);
  EXPECT_EQ(c.lockScreenVisibility, LockScreenVisibility::Private);
  EXPECT_TRUE(g.manager->GetNode().Persistent());
  EXPECT_FALSE(g.manager->SendEventOnOpenFromNotificationIfNeed());
}

TEST(NotificationManager, BackgroundSchedulesEightAndForegroundRemovesThemAll) {
  Game g;
  g.Report(DeviceEventType::Background);
  std::vector<long> want;
  // Each reminder comes six minutes before its full hour count. 12 gives 11 h 54 min, which is
  // 39600 + 3240 = 42840 seconds.
  for (long hours : {12, 24, 48, 72, 96, 120, 144, 168}) want.push_back((hours - 1) * kHour + 54 * kMinute);
  EXPECT_EQ(g.Delays(), want);
  const auto& first = g.scheduler->Scheduled()[0].n;
  EXPECT_EQ(first.title, "【Need your help🤮⚡️ Let's SAVE🔥】");
  EXPECT_EQ(first.body, "👑Only YOU can save the animals❗️👑");
  EXPECT_EQ(first.smallIcon, "icon_s");
  EXPECT_EQ(first.largeIcon, "icon_l");
  EXPECT_EQ(first.number, 1);

  g.Report(DeviceEventType::Foreground);
  EXPECT_TRUE(g.scheduler->Scheduled().empty());
  EXPECT_TRUE(g.scheduler->Displayed().empty());
}

TEST(NotificationManager, ThreePausesScheduleEightEachTime) {
  Game g;
  for (int i = 0; i < 3; ++i) {
    g.Report(DeviceEventType::Background);
    // Eight on each round, not 8, 16, 24: neither the schedule nor the manager's own content list
    // may grow from one pause to the next.
    EXPECT_EQ(g.scheduler->Scheduled().size(), 8u);
    EXPECT_EQ(g.manager->Contents().size(), 8u);
    g.Report(DeviceEventType::Foreground);
  }
  g.Report(DeviceEventType::Background);
  g.Report(DeviceEventType::Background);  // a second report without a return starts clean too
  EXPECT_EQ(g.scheduler->Scheduled().size(), 8u);
}

TEST(NotificationManager, ThirteenHoursAwayShowsTheFirstAndTheReturnRemovesItAndCancelsTheRest) {
  Game g;
  g.Report(DeviceEventType::Background);
  // 13 hours is past the first reminder at 11 h 54 min and short of the second at 23 h 54 min, so
  // one is shown and seven stay scheduled.
  g.scheduler->AdvanceClock(13 * kHour);
  g.engine.Frame(1 / 60.f);
  EXPECT_EQ(g.scheduler->Displayed().size(), 1u);
  EXPECT_EQ(g.scheduler->Scheduled().size(), 7u);
  g.Report(DeviceEventType::Foreground);
  EXPECT_TRUE(g.scheduler->Displayed().empty());
  EXPECT_TRUE(g.scheduler->Scheduled().empty());
}

TEST(NotificationManager, ForDebugFiresTheFirstReminderFiveSecondsAfterThePause) {
  Game g(/*forDebug=*/true);
  g.Report(DeviceEventType::Background);
  // The usual hour counts less 7, read as seconds: 12 becomes 5, 24 becomes 17 and 168 becomes
  // 161.
  EXPECT_EQ(g.Delays(), (std::vector<long>{5, 17, 41, 65, 89, 113, 137, 161}));
  // 240 frames make 4 seconds, still short of the first reminder at 5; the 61 frames after them
  // bring the total to 301, just past it.
  g.engine.RunFrames(4 * 60);  // the clock runs with the frames
  EXPECT_TRUE(g.scheduler->Displayed().empty());
  g.engine.RunFrames(61);
  EXPECT_EQ(g.scheduler->Displayed().size(), 1u);
}

// Reminders were for the time away: those that fell due while the game was closed are cancelled
// when it starts again, not shown during play; the later ones stay.
TEST(NotificationManager, RemindersThatFellDueWhileClosedAreCancelledAtTheNextStart) {
  test::TempDir dir;
  {
    Engine engine;
    engine.userDir = dir.Path();
    engine.scene.CreateNode("NotificationManager").AddComponent<NotificationManager>();
    engine.Frame(1 / 60.f);
    engine.input.device.push_back({DeviceEventType::Background});
    engine.Frame(1 / 60.f);
  }
  // Two days closed: every kept time is two days earlier than the clock of the next start.
  const std::string file = dir.File("notifications.json");
  nlohmann::json kept = nlohmann::json::parse(std::ifstream(file));
  for (auto& e : kept["scheduled"]) e["fire_time"] = e["fire_time"].get<double>() - 50 * kHour;
  std::ofstream(file, std::ios::trunc) << kept.dump();
  Engine engine;
  engine.userDir = dir.Path();
  engine.trace.Capture();
  NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
  scheduler.UseBus("unix:path=" + dir.Path() + "/no-bus");
  EXPECT_EQ(scheduler.Scheduled().size(), 5u);
  engine.RunFrames(60);
  EXPECT_TRUE(scheduler.Displayed().empty()) << "none pops up during play";
  const auto cancelled = engine.trace.RecordsOfType("notification");
  ASSERT_FALSE(cancelled.empty());
  EXPECT_TRUE(cancelled[0].Has({{"call", "cancel_missed"}, {"count", 3}})) << cancelled[0];
}

}  // namespace
}  // namespace sky

/*
 * Keeps notification channels and two lists of reminders, scheduled and displayed, and mirrors
 * them in a JSON file in the user dir. The constructor loads that file and hooks ShowDue into the
 * Events stage, where entries that have come due move from the scheduled list to the displayed one
 * and go to the desktop. The desktop's own id comes back on a worker and is posted to the engine's
 * dispatch queue, so the lists are changed on the main thread. Calls that change channels or lists
 * end in Save, which rewrites the whole file.
 */
#include "platform/sdk/notifications/NotificationScheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/core/UserDir.h"
#include "platform/data/DataFiles.h"
#include "platform/sdk/notifications/DesktopNotifications.h"

namespace sky {
namespace {

using nlohmann::json;

constexpr const char* kFile = "notifications.json";

double WallNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The keys have to match those FromJson reads: it looks each one up with at(), which throws when a
// key is missing, and Load then sets the whole file aside.
json ToJson(const NotificationScheduler::Entry& e) {
  return {{"id", e.id},
          {"channel", e.channel},
          {"title", e.n.title},
          {"body", e.n.body},
          {"small_icon", e.n.smallIcon},
          {"large_icon", e.n.largeIcon},
          {"fire_time", e.n.fireTime},
          {"number", e.n.number},
          {"desktop_id", e.desktopId}};
}

// A whole number of type T: a hand-edited file may hold 1e300 or 2.5 where the game wrote an
// integer, and converting that would be undefined; it makes the file unreadable instead.
template <class T>
T Whole(const json& j, const char* key) {
  const json& v = j.at(key);
  // The parser stores non-negative integers as unsigned, so 5 is handled here and -5 below. For a
  // 32-bit unsigned T, 4294967295 passes and 4294967296 falls through to the throw.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
    return static_cast<T>(v.get<std::uint64_t>());
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    const std::int64_t n = v.get<std::int64_t>();
    // The n < 0 test comes before the cast to unsigned, which would turn -3 into a huge number and
    // refuse it for a signed T. For an unsigned T the minimum is 0, so a negative number already
    // fails the first comparison.
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return static_cast<T>(n);
  }
  throw std::runtime_error(std::string("\"") + key + "\" is not a whole number in range");
}

// Throws on a missing key, a wrong type or a number out of range instead of returning a
// half-filled entry; Load catches it.
NotificationScheduler::Entry FromJson(const json& j) {
  NotificationScheduler::Entry e;
  e.id = Whole<std::int64_t>(j, "id");
  e.channel = j.at("channel").get<std::string>();
  e.n.title = j.at("title").get<std::string>();
  e.n.body = j.at("body").get<std::string>();
  e.n.smallIcon = j.at("small_icon").get<std::string>();
  e.n.largeIcon = j.at("large_icon").get<std::string>();
  e.n.fireTime = j.at("fire_time").get<double>();
  e.n.number = Whole<int>(j, "number");
  e.desktopId = Whole<std::uint32_t>(j, "desktop_id");
  return e;
}

}  // namespace

NotificationScheduler::NotificationScheduler(Engine& engine)
    : _engine(engine),
      _file(engine.userDir.empty() ? std::string() : engine.userDir + "/" + kFile),
      _clockBase(WallNow()) {
  // Load compares fire times with Now(), which when headless adds to _clockBase, so the base has
  // to be set before this call.
  Load();
  engine.AddHook(FrameStage::Events, [this] { ShowDue(); });
}

// Defined here because the header only forward-declares DesktopNotifications, and destroying the
// unique_ptr needs the complete type.
NotificationScheduler::~NotificationScheduler() = default;

// Replaces whatever desktop is in use, so call it before the first reminder is shown; those shown
// earlier went through the previous object.
void NotificationScheduler::UseBus(const std::string& address) { _desktop = DesktopNotifications::Platform(address); }

// Created on first need and then kept. Every caller but FlushDesktop goes through here, so
// _desktop stays null in a run that shows and closes nothing.
DesktopNotifications& NotificationScheduler::Desktop() {
  if (!_desktop) _desktop = _engine.headless ? DesktopNotifications::Null() : DesktopNotifications::Platform();
  return *_desktop;
}

// Headless, a base of 1000 with 5 seconds of engine time and a skip of 604800 gives 605805.
double NotificationScheduler::Now() const {
  if (!_engine.headless) return WallNow();
  return _clockBase + _engine.time.RealTime() + _clockSkip;
}

void NotificationScheduler::AdvanceClock(double seconds) {
  // Zero and negative steps are ignored, so a skip cannot turn the virtual clock back.
  if (_engine.headless && seconds > 0) _clockSkip += seconds;
}

void NotificationScheduler::RegisterChannel(const NotificationChannel& channel) {
  // A known id is overwritten in place, so a game that registers its channels at every start adds
  // no duplicates to those loaded from the file.
  auto it = std::find_if(_channels.begin(), _channels.end(), [&](const auto& c) { return c.id == channel.id; });
  if (it != _channels.end())
    *it = channel;
  else
    _channels.push_back(channel);
  _engine.trace.Emit("notification", {{"call", "register_channel"}, {"channel", channel.id}});
  Save();
}

std::int64_t NotificationScheduler::SendNotification(const ScheduledNotification& n, const std::string& channelId) {
  if (std::none_of(_channels.begin(), _channels.end(), [&](const auto& c) { return c.id == channelId; })) {
    Log::Error("notifications: no channel \"" + channelId + "\" registered; the reminder is dropped");
    return 0;
  }
  Entry e;
  // Ids start at 1, which leaves 0 free to mean failure. Save stores _nextId too, so ids go on
  // across restarts and do not collide with entries still in the lists.
  e.id = _nextId++;
  e.channel = channelId;
  e.n = n;
  _scheduled.push_back(e);
  _engine.trace.Emit("notification", {{"call", "schedule"},
                                      {"id", e.id},
                                      {"title", n.title},
                                      {"in_seconds", static_cast<std::int64_t>(std::lround(n.fireTime - Now()))}});
  Save();
  return e.id;
}

void NotificationScheduler::CancelAllDisplayedNotifications() {
  // Returning early avoids creating a desktop and rewriting the file for nothing.
  if (_displayed.empty()) return;
  // An entry from an earlier run carries the desktop id saved then; one whose id has not come back
  // yet still has 0 here.
  for (const Entry& e : _displayed) Desktop().Close(e.id, e.desktopId);
  _engine.trace.Emit("notification",
                     {{"call", "cancel_displayed"}, {"count", static_cast<std::int64_t>(_displayed.size())}});
  _displayed.clear();
  Save();
}

// Touches only reminders not yet shown, so the desktop is not involved.
void NotificationScheduler::CancelAllScheduledNotifications() {
  if (_scheduled.empty()) return;
  _engine.trace.Emit("notification",
                     {{"call", "cancel_scheduled"}, {"count", static_cast<std::int64_t>(_scheduled.size())}});
  _scheduled.clear();
  Save();
}

// The order matters: flushing lets the worker finish and post the desktop ids, and draining then
// runs those posts, so the ids are in _displayed on return.
void NotificationScheduler::FlushDesktop() {
  if (_desktop) _desktop->Flush();
  _engine.dispatch.Drain();
}

// An empty result means no icon. An empty name gives it silently, a refused name with a warning.
std::string NotificationScheduler::IconPath(const std::string& name) const {
  if (name.empty()) return {};
  // The name comes from the game or from the kept schedule, a file anyone with the user dir can
  // edit: only a plain name of an icon the game installed becomes a path the desktop opens.
  std::string why;
  std::string path = ResolveDataResource(_engine.dataDir, "icons", name, ".png", why);
  if (path.empty()) Log::Warning("notifications: icon refused, the reminder shows without it: " + why);
  return path;
}

// The entry must already be in _displayed, because the callback finds it there by id. The callback
// is set before the Show call below, so it is in place when the desktop answers.
void NotificationScheduler::Show(Entry& e) {
  // The desktop's id comes back on the worker; it is kept so a later run can still close it.
  Desktop().OnShown(
      [queue = &_engine.dispatch, alive = std::weak_ptr<int>(_alive), this](std::int64_t id, std::uint32_t desktopId) {
        // On the worker only the captured queue pointer is used; the scheduler's members are
        // touched once the posted function runs from the dispatch queue.
        queue->Post([alive, this, id, desktopId] {
          // The post can run after the scheduler is gone, so this test has to come before any use
          // of `this`.
          if (alive.expired()) return;
          // Searched by id rather than through a kept reference, since the list may have grown or
          // been cleared in the meantime. If the entry was cancelled, nothing matches.
          for (Entry& d : _displayed)
            if (d.id == id) d.desktopId = desktopId;
          Save();
        });
      });
  DesktopNotification n;
  n.title = e.n.title;
  n.body = e.n.body;
  n.smallIcon = IconPath(e.n.smallIcon);
  n.largeIcon = IconPath(e.n.largeIcon);
  // An entry's channel may be absent, for instance when the file was edited. It then gets urgency
  // 1, as Default and High do; only Low gives 0.
  const auto channel =
      std::find_if(_channels.begin(), _channels.end(), [&](const auto& c) { return c.id == e.channel; });
  // A reminder is never critical: that urgency never expires and breaks through do-not-disturb.
  n.urgency = channel != _channels.end() && channel->importance == NotificationImportance::Low ? 0 : 1;
  Desktop().Show(e.id, n);
  _engine.trace.Emit("notification", {{"call", "show"}, {"id", e.id}, {"title", e.n.title}});
}

void NotificationScheduler::ShowDue() {
  if (_scheduled.empty()) return;
  // Read once, so the whole batch is measured against the same moment.
  const double now = Now();
  bool changed = false;
  // In firing order, so the desktop stacks them as they fell due.
  std::stable_sort(_scheduled.begin(), _scheduled.end(),
                   [](const Entry& a, const Entry& b) { return a.n.fireTime < b.n.fireTime; });
  // With fire times 30, 10 and 20 and a clock at 20, the sort gives 10, 20, 30; the first two are
  // shown and 30 stays. The sort lets the loop stop at the first entry that is not due.
  while (!_scheduled.empty() && _scheduled.front().n.fireTime <= now) {
    // Copied out first, because erasing the front destroys that element.
    Entry e = _scheduled.front();
    _scheduled.erase(_scheduled.begin());
    _displayed.push_back(e);
    Show(_displayed.back());
    changed = true;
  }
  // One write covers the whole batch. The desktop ids are not known yet; the callback in Show
  // saves them later.
  if (changed) Save();
}

void NotificationScheduler::Load() {
  if (_file.empty()) return;
  std::string text, error;
  // Reads at most 4 MiB. A failure that leaves the error empty is passed over without a warning.
  if (!ReadRegularFile(_file, 4 << 20, text, error)) {
    if (!error.empty()) Log::Warning("notifications: " + error + "; starting with no reminders");
    return;
  }
  // Syntax errors, missing keys, wrong types and numbers refused by Whole all throw, so one
  // handler deals with every kind of unreadable file.
  try {
    const json j = json::parse(text);
    for (const json& c : j.at("channels")) {
      NotificationChannel ch;
      ch.id = c.at("id").get<std::string>();
      ch.name = c.at("name").get<std::string>();
      ch.description = c.at("description").get<std::string>();
      // Clamped so the cast yields a declared enumerator: a stored 7 becomes 2, High, and -1
      // becomes 0, Low.
      ch.importance = static_cast<NotificationImportance>(std::clamp(Whole<int>(c, "importance"), 0, 2));
      ch.enableBadge = c.at("badge").get<bool>();
      ch.enableLights = c.at("lights").get<bool>();
      ch.enableVibration = c.at("vibration").get<bool>();
      ch.canBypassDnd = c.at("bypass_dnd").get<bool>();
      ch.lockScreenVisibility = static_cast<LockScreenVisibility>(std::clamp(Whole<int>(c, "lock_screen"), 0, 2));
      _channels.push_back(ch);
    }
    for (const json& e : j.at("scheduled")) _scheduled.push_back(FromJson(e));
    for (const json& e : j.at("displayed")) _displayed.push_back(FromJson(e));
    // Held at 1 or more, so a stored 0 cannot hand out the id that means failure.
    _nextId = std::max<std::int64_t>(1, Whole<std::int64_t>(j, "next_id"));
  } catch (const std::exception& e) {
    // Kept aside rather than overwritten, so nothing is lost to a bad write or a hand edit.
    Log::Warning("notifications: " + _file + ": " + e.what() + "; starting with no reminders (the file is kept as " +
                 _file + ".bad)");
    // Entries read before the throw are already in the lists and must go. _nextId is assigned
    // last, so it still holds its initial 1.
    _channels.clear();
    _scheduled.clear();
    _displayed.clear();
    std::error_code ec;
    // The error_code form keeps a failed rename from throwing out of the constructor.
    std::filesystem::rename(_file, _file + ".bad", ec);
    return;
  }
  // Reminders that fell due while the game was closed were for the time away: shown now, they
  // would pop up during play. They are cancelled at launch.
  const double now = Now();
  // Reminders still ahead move to the front in their old order, and `missed` marks where the rest
  // begin. With a clock at 100, fire times 90, 150 and 100 become 150 | 90, 100: one due exactly
  // now counts as missed.
  const auto missed =
      std::stable_partition(_scheduled.begin(), _scheduled.end(), [now](const Entry& e) { return e.n.fireTime > now; });
  const auto count = static_cast<std::int64_t>(_scheduled.end() - missed);
  if (count == 0) return;
  _scheduled.erase(missed, _scheduled.end());
  _engine.trace.Emit("notification", {{"call", "cancel_missed"}, {"count", count}});
  Log::Info("notifications: " + std::to_string(count) +
            " reminders fell due while the game was closed; they are cancelled, not shown now");
  Save();
}

void NotificationScheduler::Save() {
  if (_file.empty()) return;
  // Started as arrays so that an empty list is written as [] and not as null.
  json channels = json::array(), scheduled = json::array(), displayed = json::array();
  for (const NotificationChannel& c : _channels)
    channels.push_back({{"id", c.id},
                        {"name", c.name},
                        {"description", c.description},
                        {"importance", static_cast<int>(c.importance)},
                        {"badge", c.enableBadge},
                        {"lights", c.enableLights},
                        {"vibration", c.enableVibration},
                        {"bypass_dnd", c.canBypassDnd},
                        {"lock_screen", static_cast<int>(c.lockScreenVisibility)}});
  for (const Entry& e : _scheduled) scheduled.push_back(ToJson(e));
  for (const Entry& e : _displayed) displayed.push_back(ToJson(e));
  const json j = {{"channels", channels}, {"scheduled", scheduled}, {"displayed", displayed}, {"next_id", _nextId}};
  // Written beside and renamed over, so a kill mid-write leaves the old file whole.
  const std::string tmp = _file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << j.dump();
    if (!out) {
      Log::Warning("notifications: cannot write " + tmp);
      return;
    }
  }
  std::error_code ec;
  // Runs after the block above has closed the stream, so the buffered text has been handed to the
  // file before it takes the old one's place.
  std::filesystem::rename(tmp, _file, ec);
  if (ec) Log::Warning("notifications: cannot replace " + _file + ": " + ec.message());
}

}  // namespace sky

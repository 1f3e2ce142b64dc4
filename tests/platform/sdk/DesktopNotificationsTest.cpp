// Reminders end to end: a private session bus (dbus-daemon) with a small notification service of
// this test's own, which records what the scheduler shows and closes.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/sdk/notifications/NotificationScheduler.h"
#include "support/TempDir.h"

namespace sky {
namespace {

/// dbus-daemon on a bus of its own; Address() is "" when it could not start.
class PrivateBus {
 public:
  // The daemon writes its address to stdout (`--print-address=1`), which is the pipe, so reading
  // one line waits until the bus can be named. A failed pipe, fork or exec leaves the address
  // empty, and the tests skip on that.
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    _pid = fork();
    if (_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             static_cast<char*>(nullptr));
      // Reached only when `execlp` fails, for instance with no dbus-daemon installed. `_exit`
      // leaves without running the exit handlers or flushing the stdio buffers copied from the
      // test process.
      _exit(127);
    }
    // The parent must drop its own write end: otherwise `fgets` would never see the end of the
    // pipe when the child dies without printing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {};
    if (f && fgets(line, sizeof line, f)) _address = line;
    // Closes `out[0]` too, since the stream took over the descriptor.
    if (f) fclose(f);
    while (!_address.empty() && (_address.back() == '\n' || _address.back() == '\r')) _address.pop_back();
  }
  // Stops the daemon and reaps it, so no zombie stays behind. The guard matters: `_pid` is -1 when
  // pipe or fork failed, and `kill(-1, ...)` would signal every process the user may signal.
  ~PrivateBus() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      waitpid(_pid, nullptr, 0);
    }
  }
  const std::string& Address() const { return _address; }

 private:
  pid_t _pid = -1;
  std::string _address;
};

// GDBus checks incoming calls against this description before they reach `OnCall`: unknown methods
// and wrong argument types are turned away. That is why `OnCall` can unpack the arguments
// unchecked and treat its last branch as CloseNotification.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

/// A notification service that owns org.freedesktop.Notifications on the given bus and records.
class NotificationServer {
 public:
  struct Shown {
    std::uint32_t id;
    std::string app, icon, title, body, image;
    int urgency = -1;  // the hint, -1 when not sent
  };

  /// `capabilities`: what GetCapabilities answers ("body-markup": bodies are read as markup).
  explicit NotificationServer(const std::string& address, std::vector<std::string> capabilities = {"body"})
      : _capabilities(std::move(capabilities)) {
    // Started in the body, not the initializer list, because `Run` uses the mutex and condition
    // variable, which are declared after `_thread`. The address is captured by copy, as the thread
    // outlives the constructor's argument.
    _thread = std::thread([this, address] { Run(address); });
    std::unique_lock lock(_mutex);
    // Ends at the first of success, failure or ten seconds; in the last two cases `Ready()` is
    // false and the test stops at its assertion.
    _cv.wait_for(lock, std::chrono::seconds(10), [&] { return _ready || _failed; });
  }
  ~NotificationServer() {
    // `_loop` is null when `Run` gave up before making a loop; the thread has then ended by itself
    // but still has to be joined.
    if (_loop) g_main_loop_quit(_loop);
    if (_thread.joinable()) _thread.join();
  }
  bool Ready() {
    std::lock_guard lock(_mutex);
    return _ready;
  }
  // Returns a copy under the lock, because the bus thread may append while the test reads.
  std::vector<Shown> ShownList() {
    std::lock_guard lock(_mutex);
    return _shown;
  }
  std::vector<std::uint32_t> Closed() {
    std::lock_guard lock(_mutex);
    return _closed;
  }

 private:
  // Runs on the server's own thread, inside its main loop. Each branch has to answer the
  // invocation exactly once, or the caller would wait for its reply until it times out.
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* s = static_cast<NotificationServer*>(self);
    if (g_strcmp0(method, "Notify") == 0) {
      const gchar *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
      guint32 replaces = 0;
      GVariant *actions = nullptr, *hints = nullptr;
      gint32 timeout = 0;
      // `&s` yields pointers into `params`, not to be freed; `@as` and `@a{sv}` yield new
      // references, which are released below.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &title, &body, &actions, &hints, &timeout);
      const gchar* image = nullptr;
      // Stays null when the hint is absent or not a string. The pointer borrows from `hints`, so
      // `hints` may be released only after the text is copied into `shown`.
      g_variant_lookup(hints, "image-path", "&s", &image);
      guchar urgency = 0;
      const bool hasUrgency = g_variant_lookup(hints, "urgency", "y", &urgency);
      Shown shown;
      {
        // Recorded before the reply goes out, so a caller that has its id can already be found in
        // `ShownList()`. The lock is dropped before answering.
        std::lock_guard lock(s->_mutex);
        shown = {s->_nextId++, app, icon, title, body, image ? image : "", hasUrgency ? urgency : -1};
        s->_shown.push_back(shown);
      }
      g_variant_unref(actions);
      g_variant_unref(hints);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", shown.id));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      for (const std::string& c : s->_capabilities) g_variant_builder_add(&caps, "s", c.c_str());
      // `g_variant_new` takes the builder's contents, so the builder needs no clearing.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else {
      guint32 id = 0;
      g_variant_get(params, "(u)", &id);
      {
        std::lock_guard lock(s->_mutex);
        // Ids are recorded as they come, without checking that they were ever shown, so a test
        // sees a wrong or repeated close as well.
        s->_closed.push_back(id);
      }
      // A null value replies with an empty tuple, which fits a method without out arguments.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }
  static void OnAcquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* s = static_cast<NotificationServer*>(self);
    std::lock_guard lock(s->_mutex);
    s->_ready = true;
    s->_cv.notify_all();
  }
  // GDBus calls this when the name cannot be had or is lost; `Run` also calls it directly when
  // there is no connection, so the constructor's one wait covers both.
  static void OnLost(GDBusConnection*, const gchar*, gpointer self) {
    auto* s = static_cast<NotificationServer*>(self);
    std::lock_guard lock(s->_mutex);
    s->_failed = true;
    s->_cv.notify_all();
  }

  void Run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // Must come before the connection is used: GDBus delivers calls and name callbacks to the
    // context that is the thread default at registration. Without it they would go to the global
    // context, which this thread does not run.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // The message bus flag makes GDBus perform the Hello handshake, which a client needs before it
    // can own a name.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* info = bus ? g_dbus_node_info_new_for_xml(kIntrospection, &error) : nullptr;
    if (!bus || !info) {
      if (error) g_error_free(error);
      OnLost(nullptr, nullptr, this);
    } else {
      static const GDBusInterfaceVTable vtable = {&NotificationServer::OnCall, nullptr, nullptr, {}};
      // Registered before the name is requested, so whoever finds the name owned also finds the
      // object there to answer.
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      const guint owner =
          g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                       &NotificationServer::OnAcquired, &NotificationServer::OnLost, this, nullptr);
      // The name callbacks are dispatched only once this loop runs, so `_loop` is set before
      // `_ready` can become true, and the destructor of a ready server always has a loop to quit.
      _loop = g_main_loop_new(context, FALSE);
      g_main_loop_run(_loop);
      // Reached after the destructor quits the loop. The name is given up while the connection
      // still exists, which lets a later server on the same bus take it.
      g_bus_unown_name(owner);
      g_main_loop_unref(_loop);
      g_dbus_node_info_unref(info);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::vector<std::string> _capabilities;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _cv;
  bool _ready = false, _failed = false;
  GMainLoop* _loop = nullptr;
  // Starting away from 0 and 1 keeps a desktop id distinct from a default value or a first count:
  // the first reminder shown gets 41.
  std::uint32_t _nextId = 41;
  std::vector<Shown> _shown;
  std::vector<std::uint32_t> _closed;
};

TEST(DesktopNotifications, ADueReminderReachesTheDesktopWithItsIconsAndCancelClosesIt) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon did not start";
  NotificationServer server(bus.Address());
  ASSERT_TRUE(server.Ready());

  test::TempDir dir;
  Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  engine.userDir = dir.Path();
  NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
  // Points the scheduler at the private bus, so the test never touches the desktop it runs on.
  scheduler.UseBus(bus.Address());
  // The game's channel asks for high importance; a reminder still never breaks through.
  scheduler.RegisterChannel({.id = "regularly", .name = "regularly push", .importance = NotificationImportance::High});
  ScheduledNotification n;
  n.title = "Come back";
  n.body = "The chain waits";
  n.smallIcon = "icon_s";
  n.largeIcon = "icon_l";
  n.fireTime = scheduler.Now() + 3600;
  ASSERT_GT(scheduler.SendNotification(n, "regularly"), 0);

  engine.Frame(1 / 60.f);
  // Flushed before looking, so that an empty list means nothing was sent and not merely that
  // nothing has arrived yet.
  scheduler.FlushDesktop();
  EXPECT_TRUE(server.ShownList().empty()) << "not due yet";

  // The reminder is due at the old `Now()` plus 3600, so this step brings the clock to it and the
  // next frame shows it.
  scheduler.AdvanceClock(3600);
  engine.Frame(1 / 60.f);
  scheduler.FlushDesktop();
  const auto shown = server.ShownList();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Come back");
  EXPECT_EQ(shown[0].body, "The chain waits");
  EXPECT_EQ(shown[0].app, "Sky Chain");
  EXPECT_EQ(shown[0].urgency, 1) << "normal urgency, never critical";
  EXPECT_TRUE(shown[0].icon.ends_with("/icons/icon_s.png") && std::filesystem::exists(shown[0].icon)) << shown[0].icon;
  EXPECT_TRUE(shown[0].image.ends_with("/icons/icon_l.png") && std::filesystem::exists(shown[0].image))
      << shown[0].image;
  ASSERT_EQ(scheduler.Displayed().size(), 1u);
  // The id the service answered with has to be kept, since the close request below names the
  // notification by it.
  EXPECT_EQ(scheduler.Displayed()[0].desktopId, shown[0].id);

  scheduler.CancelAllDisplayedNotifications();
  scheduler.FlushDesktop();
  EXPECT_EQ(server.Closed(), (std::vector<std::uint32_t>{shown[0].id}));
  EXPECT_TRUE(scheduler.Displayed().empty());
}

// What the player reads is the text written, on a service that reads markup in bodies (escaped)
// as on one that shows plain text (as it is); the title is plain text to every service. What a
// service that reads markup would show is its body with the entities read back, and no tag.
TEST(DesktopNotifications, TextWithMarkupReachesTheServiceAsPlainText) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon did not start";
  const std::string title = "Come <b>back</b> & play";
  const std::string body = "<a href=\"https://x.test/\">Win</a> <img src=\"/etc/x\"/> it's \"free\" & <i>now</i>";
  const std::string escaped =
      "&lt;a href=&quot;https://x.test/&quot;&gt;Win&lt;/a&gt; &lt;img src=&quot;/etc/x&quot;/&gt; it&apos;s "
      "&quot;free&quot; &amp; &lt;i&gt;now&lt;/i&gt;";
  // `&amp;` is read back last: done first, `&amp;lt;` would become `&lt;` and then `<`, a
  // character the text never held.
  auto readBack = [](std::string text) {
    for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                    std::pair{"&apos;", "'"}, std::pair{"&amp;", "&"}})
      for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
    return text;
  };
  const struct {
    std::vector<std::string> capabilities;
    std::string body;
  } cases[] = {{{"body", "body-markup", "body-hyperlinks", "body-images"}, escaped}, {{"body"}, body}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capabilities.size());
    // Made anew for each case, within the loop: the earlier engine and server are gone, and the
    // name released, before the next server asks for it.
    NotificationServer server(bus.Address(), c.capabilities);
    ASSERT_TRUE(server.Ready());
    test::TempDir dir;
    Engine engine;
    engine.dataDir = SKY_SOURCE_DATA_DIR;
    engine.userDir = dir.Path();
    NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
    scheduler.UseBus(bus.Address());
    scheduler.RegisterChannel({.id = "regularly"});
    ScheduledNotification n;
    n.title = title;
    n.body = body;
    // Already a second overdue, so the first frame shows it without moving the clock.
    n.fireTime = scheduler.Now() - 1;
    ASSERT_GT(scheduler.SendNotification(n, "regularly"), 0);
    engine.Frame(1 / 60.f);
    scheduler.FlushDesktop();
    const auto shown = server.ShownList();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, title);
    EXPECT_EQ(shown[0].body, c.body);
    // Only the markup case lists more than one capability.
    if (c.capabilities.size() > 1) {
      EXPECT_EQ(shown[0].body.find('<'), std::string::npos) << "no tag reaches a markup reader";
      EXPECT_EQ(readBack(shown[0].body), body);
    }
  }
}

// Icons come only from the data dir's icons folder, by a plain name: a name from a kept schedule
// that climbs out, names a path or an address shows the reminder without an icon.
TEST(DesktopNotifications, IconsAreOnlyPlainNamesOfInstalledIcons) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon did not start";
  NotificationServer server(bus.Address());
  ASSERT_TRUE(server.Ready());
  test::TempDir dir;
  // `shown` is about the icon alone: all six reminders must appear, whatever their icon name.
  const struct {
    const char* name;
    bool shown;
  } cases[] = {{"icon_s", true},        {"../../../../etc/passwd", false},
               {"/etc/passwd", false},  {"https://x.test/i", false},
               {"icons/icon_s", false}, {"missing", false}};
  Engine engine;
  engine.dataDir = SKY_SOURCE_DATA_DIR;
  engine.userDir = dir.Path();
  NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
  scheduler.UseBus(bus.Address());
  scheduler.RegisterChannel({.id = "regularly"});
  LogCapture log;
  for (const auto& c : cases) {
    ScheduledNotification n;
    // The title carries the icon name, so each recorded notification can be matched to its case;
    // the comparison below also expects them in the order they were sent.
    n.title = c.name;
    n.smallIcon = c.name;
    n.fireTime = scheduler.Now() - 1;
    scheduler.SendNotification(n, "regularly");
  }
  engine.Frame(1 / 60.f);
  scheduler.FlushDesktop();
  const auto shown = server.ShownList();
  ASSERT_EQ(shown.size(), std::size(cases));
  // Resolved to an absolute path without links or `..`, because the icon is compared as an exact
  // string.
  const std::string icons = std::filesystem::canonical(std::string(SKY_SOURCE_DATA_DIR) + "/icons").string();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(shown[i].title, cases[i].name);
    EXPECT_EQ(shown[i].icon, cases[i].shown ? icons + "/icon_s.png" : "");
  }
  // Five of the six names: all but `icon_s`, so a plain name with no installed file is warned
  // about too.
  EXPECT_EQ(log.Count(LogLevel::Warning, "notifications: icon refused"), 5);
}

// A kept schedule is a file anyone with the user dir can edit: numbers the game never writes make
// it unreadable (kept aside, no reminders), never a conversion out of range.
TEST(DesktopNotifications, AKeptScheduleWithNumbersOutOfRangeIsSetAside) {
  // Left open after its last comma; each tail adds the remaining two fields and closes the object.
  const std::string entry =
      R"({"id":1,"channel":"regularly","title":"t","body":"b","small_icon":"","large_icon":"","fire_time":0,)";
  // Each tail has one bad number beside a valid one: 1e300 fits no integer type, -1 is below an
  // unsigned id, 2.5 is not whole, and 4294967296 is 2^32, one more than 32 bits hold.
  for (const std::string& tail :
       {std::string(R"("number":1e300,"desktop_id":0})"), std::string(R"("number":1,"desktop_id":-1})"),
        std::string(R"("number":2.5,"desktop_id":0})"), std::string(R"("number":1,"desktop_id":4294967296})")}) {
    SCOPED_TRACE(tail);
    test::TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the scheduler reads it.
    std::ofstream(dir.File("notifications.json"))
        << R"({"channels":[],"scheduled":[)" << entry << tail << R"(],"displayed":[],"next_id":2})";
    LogCapture log;
    Engine engine;
    engine.userDir = dir.Path();
    NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
    EXPECT_TRUE(scheduler.Scheduled().empty());
    EXPECT_EQ(log.Count(LogLevel::Warning, "starting with no reminders"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.File("notifications.json.bad")));
  }
}

// With no bus named, a windowed game shows reminders on the session bus and a headless run on
// none, so a sim never puts them on the desktop it happens to run on.
TEST(DesktopNotifications, OnlyAWindowedGameShowsRemindersOnTheSessionBus) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon did not start";
  NotificationServer server(bus.Address());
  ASSERT_TRUE(server.Ready());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied, because the pointer from `getenv` may no longer be valid after `setenv`; later
  // `before` is only tested for null.
  const std::string saved = before ? before : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  // Both runs share one server, so a headless reminder that leaked onto the bus would show up in
  // the final list.
  for (const bool headless : {true, false}) {
    test::TempDir dir;
    Engine engine;
    engine.headless = headless;
    engine.userDir = dir.Path();
    NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
    scheduler.RegisterChannel({.id = "regularly"});
    ScheduledNotification n;
    n.title = headless ? "headless" : "windowed";
    n.fireTime = scheduler.Now() - 1;
    ASSERT_GT(scheduler.SendNotification(n, "regularly"), 0);
    engine.Frame(1 / 60.f);
    scheduler.FlushDesktop();
    // The headless run counts its reminder as displayed as well; only the call to the desktop is
    // left out.
    EXPECT_EQ(scheduler.Displayed().size(), 1u) << n.title;
  }
  if (before)
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const auto shown = server.ShownList();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "windowed");
}

TEST(DesktopNotifications, NoBusIsAWarningAndTheScheduleIsStillKept) {
  test::TempDir dir;
  Engine engine;
  engine.userDir = dir.Path();
  LogCapture log;
  {
    NotificationScheduler& scheduler = engine.Get<NotificationScheduler>();
    // Nothing listens at this path in the fresh directory, so connecting fails.
    scheduler.UseBus("unix:path=" + dir.Path() + "/no-bus");
    scheduler.RegisterChannel({.id = "regularly"});
    ScheduledNotification n;
    n.title = "t";
    n.fireTime = scheduler.Now() + 10;
    scheduler.SendNotification(n, "regularly");
    n.fireTime = scheduler.Now() + 7 * 24 * 3600;
    scheduler.SendNotification(n, "regularly");
    // Passes the first reminder, due after 10 s, but not the second, due after 604800 s: one is
    // displayed and one stays scheduled.
    scheduler.AdvanceClock(11);
    engine.Frame(1 / 60.f);
    scheduler.FlushDesktop();
    EXPECT_EQ(scheduler.Displayed().size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "notifications: no D-Bus session bus"), 1);
  }
  // A restart knows the reminder still scheduled and the one shown.
  Engine next;
  // The first engine is still alive here, so what this one finds must have been written while the
  // first was running, not at its shutdown.
  next.userDir = dir.Path();
  NotificationScheduler& again = next.Get<NotificationScheduler>();
  EXPECT_EQ(again.Scheduled().size(), 1u);
  EXPECT_EQ(again.Displayed().size(), 1u);
  ASSERT_EQ(again.Channels().size(), 1u);
  EXPECT_EQ(again.Channels()[0].id, "regularly");
}

}  // namespace
}  // namespace sky

/*
 * Queues show, close and flush operations and runs them in order on a worker thread that makes
 * blocking D-Bus calls. GioNotifications is the calling side; its Impl holds the queue, the worker
 * and the worker's bus state. The mutex guards the queue, the stop flag and the shown handler,
 * while the connection, the markup answer and the id map belong to the worker and are used without
 * it. The bus is opened by the first operation that needs it, and the ids that shows return are
 * kept for later closes.
 */
#include <gio/gio.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/sdk/notifications/DesktopNotifications.h"

namespace sky {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Bounds each method call. The first show can make two, GetCapabilities and Notify, so a silent
// service may hold the worker for 4000 ms.
constexpr int kCallTimeoutMs = 2000;
constexpr const char* kAppName = "Sky Chain";

// Valid text is returned as it is; otherwise GLib builds a repaired copy with replacement
// characters, which must be released with g_free.
std::string ValidUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

struct Impl {
  struct Op {
    enum class Kind { Show, Close, Flush } kind;
    std::int64_t localId = 0;
    std::uint32_t knownId = 0;
    DesktopNotification content;
    std::function<void()> done;
  };

  std::string address;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Op> queue;
  bool stopping = false;
  std::function<void(std::int64_t, std::uint32_t)> onShown;
  std::thread worker;

  // Worker only.
  GDBusConnection* bus = nullptr;
  bool busTried = false;
  bool markupKnown = false;
  bool bodyMarkup = true;
  bool warnedService = false;
  // Local id to the service's id, for notifications shown in this run and not yet closed through
  // DoClose.
  std::map<std::int64_t, std::uint32_t> serviceIds;

  void Push(Op op) {
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(op));
    }
    wake.notify_one();
  }

  void Run() {
    for (;;) {
      Op op;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        // Reached with an empty queue only when stopping, so operations queued before the stop
        // still run.
        if (queue.empty()) break;
        // Moved out so the lock is free during the D-Bus call and Push never waits on the bus.
        op = std::move(queue.front());
        queue.pop_front();
      }
      switch (op.kind) {
        case Op::Kind::Show:
          DoShow(op);
          break;
        case Op::Kind::Close:
          DoClose(op);
          break;
        case Op::Kind::Flush:
          // Has no work of its own: the queue is first in, first out, so running its done callback
          // below proves that everything queued earlier has run.
          break;
      }
      if (op.done) op.done();
    }
    if (bus) g_object_unref(bus);
  }

  // The first result stands for the worker's lifetime. After a failure, later calls return false
  // at once, without another attempt or warning.
  bool Connect() {
    if (busTried) return bus != nullptr;
    busTried = true;
    GError* error = nullptr;
    if (address.empty()) {
      bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    } else {
      // The message-bus flag makes GDBus register with the bus at this address, which is needed
      // before other services can be called through it.
      bus = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
    }
    if (!bus) {
      Log::Warning(std::string("notifications: no D-Bus session bus (") + (error ? error->message : "unknown") +
                   "); reminders are kept but not shown on the desktop");
      if (error) g_error_free(error);
      return false;
    }
    return true;
  }

  // Whether the service reads markup in bodies (its "body-markup" capability). Asked once; a
  // service that does not answer is taken to read markup, so text is escaped rather than trusted.
  bool BodyMarkup() {
    if (markupKnown) return bodyMarkup;
    markupKnown = true;
    bodyMarkup = true;
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kService, kPath, kService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                    G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
      if (error) g_error_free(error);
      return bodyMarkup;
    }
    GVariantIter* caps = nullptr;
    g_variant_get(reply, "(as)", &caps);
    // Cleared only once a reply is in hand, so an empty capability list means plain text while a
    // failed call keeps escaping on.
    bodyMarkup = false;
    const gchar* cap = nullptr;
    while (g_variant_iter_loop(caps, "&s", &cap)) bodyMarkup = bodyMarkup || g_strcmp0(cap, "body-markup") == 0;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
    return bodyMarkup;
  }

  void DoShow(const Op& op) {
    if (!Connect()) return;
    DesktopNotification n = op.content;
    // D-Bus strings must be UTF-8: text from a damaged file must not end the call, or the game.
    for (std::string* text : {&n.title, &n.body, &n.smallIcon, &n.largeIcon}) *text = ValidUtf8(*text);
    // Needs the connection opened above, since the first call asks the service. The title is left
    // unescaped because it is plain text to every service.
    if (BodyMarkup()) n.body = EscapeNotificationMarkup(n.body);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The notification protocol wants urgency as a single byte, not an int.
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(static_cast<guchar>(n.urgency)));
    if (!n.largeIcon.empty())
      g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(n.largeIcon.c_str()));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GError* error = nullptr;
    // g_variant_new consumes both builders and the call consumes the resulting tuple, so neither
    // is released here. The 0 asks for a new notification rather than replacing one, and -1 leaves
    // the display time to the service.
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kService, kPath, kService, "Notify",
                                    g_variant_new("(susssasa{sv}i)", kAppName, 0u, n.smallIcon.c_str(), n.title.c_str(),
                                                  n.body.c_str(), &actions, &hints, -1),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
      if (!warnedService)
        Log::Warning(std::string("notifications: the desktop's notification service did not answer (") +
                     (error ? error->message : "unknown") + ")");
      warnedService = true;
      if (error) g_error_free(error);
      return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    serviceIds[op.localId] = id;
    // The scheduler sets the handler again at every show, from the main thread.
    std::function<void(std::int64_t, std::uint32_t)> shown;
    {
      std::lock_guard lock(mutex);
      // Copied under the lock but called outside it, so the handler may itself queue operations or
      // set a handler without deadlock.
      shown = onShown;
    }
    if (shown) shown(op.localId, id);
  }

  void DoClose(const Op& op) {
    // The id from this run wins over the caller's: with knownId 7 and 12 in the map, 12 is closed.
    // Its entry is erased, so a repeated close falls back to knownId.
    std::uint32_t id = op.knownId;
    if (auto it = serviceIds.find(op.localId); it != serviceIds.end()) {
      id = it->second;
      serviceIds.erase(it);
    }
    // Id 0 is tested first, so closing something never shown does not open the bus.
    if (id == 0 || !Connect()) return;
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, kService, kPath, kService, "CloseNotification", g_variant_new("(u)", id),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    // A notification the service already dropped is no fault of ours.
    if (reply) g_variant_unref(reply);
    if (error) g_error_free(error);
  }
};

class GioNotifications final : public DesktopNotifications {
 public:
  explicit GioNotifications(std::string busAddress);
  ~GioNotifications() override;
  GioNotifications(const GioNotifications&) = delete;
  GioNotifications& operator=(const GioNotifications&) = delete;
  void Show(std::int64_t localId, const DesktopNotification& n) override;
  void Close(std::int64_t localId, std::uint32_t knownId) override;
  void OnShown(std::function<void(std::int64_t, std::uint32_t)> fn) override;
  void Flush() override;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace

GioNotifications::GioNotifications(std::string busAddress) : _impl(std::make_unique<Impl>()) {
  _impl->address = std::move(busAddress);
  // Started after the address is set, so the worker can read it without the lock. The raw pointer
  // stays valid because the destructor joins the thread before _impl is destroyed.
  _impl->worker = std::thread([impl = _impl.get()] {
    // The trace is the main thread's: this worker's log lines (a bus that cannot be reached)
    // go to the log only.
    const LogOutsideTrace offTrace;
    impl->Run();
  });
}

GioNotifications::~GioNotifications() {
  {
    std::lock_guard lock(_impl->mutex);
    // Set under the mutex; otherwise the worker could test the flag, miss the notification and
    // then sleep for good while join waits.
    _impl->stopping = true;
  }
  _impl->wake.notify_one();
  if (_impl->worker.joinable()) _impl->worker.join();
}

void GioNotifications::OnShown(std::function<void(std::int64_t, std::uint32_t)> fn) {
  std::lock_guard lock(_impl->mutex);
  _impl->onShown = std::move(fn);
}

void GioNotifications::Show(std::int64_t localId, const DesktopNotification& n) {
  // Holds a copy of the content, so the caller's object need not outlive this call.
  Impl::Op op{Impl::Op::Kind::Show, localId, 0, n, {}};
  _impl->Push(std::move(op));
}

void GioNotifications::Close(std::int64_t localId, std::uint32_t knownId) {
  _impl->Push({Impl::Op::Kind::Close, localId, knownId, {}, {}});
}

// Must not be called from the shown handler: that runs on the worker, which would then wait for
// itself.
void GioNotifications::Flush() {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Named fields rather than a braced temporary, whose empty content GCC 12 takes for one
  // destroyed uninitialised (-Wmaybe-uninitialized).
  Impl::Op op{Impl::Op::Kind::Flush};
  op.done = [&] {
    // Held across the notification so that Flush cannot return and destroy cv while notify_one is
    // still using it.
    std::lock_guard lock(m);
    done = true;
    cv.notify_one();
  };
  _impl->Push(std::move(op));
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

std::unique_ptr<DesktopNotifications> DesktopNotifications::Platform(std::string busAddress) {
  return std::make_unique<GioNotifications>(std::move(busAddress));
}

}  // namespace sky

// Notifications in the browser: the page's Notification API when the player has granted it,
// nothing otherwise (the browser asks; the game never insists). Main thread only.
#include <emscripten.h>

#include "platform/sdk/notifications/DesktopNotifications.h"

namespace sky {
namespace {

// clang-format off
EM_JS(int, SkyNotify, (int localId, const char* title, const char* body), {
  if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return 0;
  Module.skyNotes = Module.skyNotes || {};
  Module.skyNotes[localId] = new Notification(UTF8ToString(title), {body: UTF8ToString(body), tag: 'skychain-' + localId});
  return 1;
});

EM_JS(void, SkyUnnotify, (int localId), {
  const notes = Module.skyNotes || {};
  if (notes[localId]) { notes[localId].close(); delete notes[localId]; }
});
// clang-format on

class WebNotifications final : public DesktopNotifications {
 public:
  void OnShown(std::function<void(std::int64_t, std::uint32_t)> fn) override { _onShown = std::move(fn); }
  void Show(std::int64_t localId, const DesktopNotification& n) override {
    if (SkyNotify(static_cast<int>(localId), n.title.c_str(), n.body.c_str()) && _onShown)
      _onShown(localId, static_cast<std::uint32_t>(localId));
  }
  void Close(std::int64_t localId, std::uint32_t) override { SkyUnnotify(static_cast<int>(localId)); }
  void Flush() override {}

 private:
  std::function<void(std::int64_t, std::uint32_t)> _onShown;
};

}  // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::Platform(std::string) {
  return std::make_unique<WebNotifications>();
}

}  // namespace sky

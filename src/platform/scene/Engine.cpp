#include "platform/scene/Engine.h"

#include <cassert>

namespace sky {

// Live engines, oldest first; the newest is current. Engines may end in any order.
static std::vector<Engine*> g_engines;

Engine::Engine() {
  g_engines.push_back(this);
  Trace::SetCurrent(&trace);
}

Engine::~Engine() {
  // Workers first: no callback may run into a scene or service that is going away.
  calls.Shutdown();
  scene.Clear();
  // Services go in reverse order of creation, before the scene's memory.
  while (!_serviceOrder.empty()) _serviceOrder.pop_back();
  _services.clear();
  std::erase(g_engines, this);
  Trace::SetCurrent(g_engines.empty() ? nullptr : &g_engines.back()->trace);
}

Engine& Engine::Current() {
  assert(!g_engines.empty() && "no engine is running");
  return *g_engines.back();
}

Engine* Engine::TryCurrent() { return g_engines.empty() ? nullptr : g_engines.back(); }

void Engine::AddHook(FrameStage stage, std::function<void()> fn) {
  _hooks[static_cast<int>(stage)].push_back(std::move(fn));
}

void Engine::RunHooks(FrameStage stage) {
  auto& hooks = _hooks[static_cast<int>(stage)];
  for (std::size_t i = 0; i < hooks.size(); ++i) hooks[i]();
}

void Engine::DeliverDeviceEvents() {
  for (const DeviceEvent& ev : input.device) {
    switch (ev.type) {
      case DeviceEventType::Background:
        _background = true;
        trace.Emit("app", {{"event", "background"}});
        scene.BroadcastApplicationPause(true);
        break;
      case DeviceEventType::Foreground:
        _background = false;
        trace.Emit("app", {{"event", "foreground"}});
        scene.BroadcastApplicationPause(false);
        break;
      case DeviceEventType::Offline:
        online = false;
        trace.Emit("app", {{"event", "offline"}});
        break;
      case DeviceEventType::Online:
        online = true;
        onlineVia =
            ev.via == NetworkReachability::NotReachable ? NetworkReachability::ReachableViaLocalAreaNetwork : ev.via;
        trace.Emit("app", {{"event", "online"}});
        break;
    }
  }
}

void Engine::Frame(float realDelta) { RunFrame(realDelta, true); }

void Engine::Step(float realDelta) { RunFrame(realDelta, false); }

void Engine::Render() { RunHooks(FrameStage::Render); }

void Engine::RunFrame(float realDelta, bool render) {
  // A frame that brings the background report stands still from its start; one that brings the
  // foreground report runs as any other.
  bool background = _background;
  for (const DeviceEvent& ev : input.device) {
    if (ev.type == DeviceEventType::Background) background = true;
    if (ev.type == DeviceEventType::Foreground) background = false;
  }
  time.BeginFrame(realDelta, background);
  interpolation = 1;
  trace.SetClock(time.FrameCount(), time.GameTime());
  // 1. Platform events.
  DeliverDeviceEvents();
  RunHooks(FrameStage::Events);
  if (_background) {
    // A suspended app: what arrived meanwhile (pointers, clicks) is dropped, the rest waits.
    if (render) RunHooks(FrameStage::Render);
    RunHooks(FrameStage::EndOfFrame);
    input.Clear();
    scene.FreeDestroyed();
    return;
  }
  // 2. Callbacks posted from other threads, then asynchronous calls that are due.
  dispatch.Drain();
  calls.DeliverDue();
  // 3. First-frame steps.
  scene.RunStarts();
  // 4. UI pointer routing.
  RunHooks(FrameStage::UiRouting);
  // 5. Physics and trigger events.
  RunHooks(FrameStage::Physics);
  // 6. Per-frame steps.
  scene.RunUpdates();
  // 7. Routines and delayed calls.
  routines.Tick();
  // 8. Tweens.
  RunHooks(FrameStage::Tweens);
  // 9. Animation, root motion, IK.
  RunHooks(FrameStage::Animation);
  // 10. Late steps.
  scene.RunLateUpdates();
  RunHooks(FrameStage::Late);
  // 11. Render.
  if (render) RunHooks(FrameStage::Render);
  // 12. Free the destroyed; a requested scene load.
  RunHooks(FrameStage::EndOfFrame);
  input.Clear();
  scene.FreeDestroyed();
  scene.PerformPendingLoad();
}

void Engine::RunFrames(int count, float dt) {
  for (int i = 0; i < count; ++i) Frame(dt);
}

}  // namespace sky

#pragma once
// One running game: time, the scene, routines, the dispatch queue, the trace, platform input and
// the engine services (physics, animation, UI...), driven one frame at a time in a fixed order.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/Input.h"
#include "platform/core/PendingCall.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Scheduler.h"

namespace sky {

struct DeploymentConfig;

/// Engine-driven steps of the frame that services hook into (the scene's own steps are fixed).
enum class FrameStage { Events, UiRouting, Physics, Tweens, Animation, Late, Render, EndOfFrame };

/// Base of engine services created on demand per engine; a service registers its stage hooks
/// in its constructor.
class Service {
 public:
  virtual ~Service() = default;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The engine constructed most recently and still alive.
  static Engine& Current();
  static Engine* TryCurrent();

  Time time;
  Trace trace;
  DispatchQueue dispatch;
  /// Asynchronous calls (PendingCall), delivered at step 2 after the dispatch queue.
  AsyncCalls calls{dispatch, time};
  /// Events delivered since the last frame (drivers append, step 1 consumes).
  FrameInput input;
  Scheduler routines{time};
  Scene scene{*this};

  std::string dataDir;
  std::string userDir;
  /// Screen size in pixels (the sim driver's virtual screen is 1080x1920).
  Vec2 screenSize{1080, 1920};
  /// Pixels at each edge of the screen that the system's own things cover (a notch, rounded
  /// corners, the home bar): the 3D view fills the screen, the UI keeps inside. The browser's
  /// page sets them; 0 elsewhere.
  struct Insets {
    float left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Insets&) const = default;
  };
  Insets safeArea;
  bool headless = true;
  /// Where drawing lies between the last two steps' poses (1: the last step's), set by the
  /// fixed-step loops before they render.
  float interpolation = 1;
  /// Internet reachability as the platform reports it.
  bool online = true;
  /// The kind of network while online.
  NetworkReachability onlineVia = NetworkReachability::ReachableViaLocalAreaNetwork;
  /// Seed of the game's own random choices (the pushes of a failed group): sim passes --seed
  /// so that a run repeats; play draws a new one at every start.
  unsigned seed = 1;

  /// The game is in the background (window minimised or hidden, focus lost, page hidden, a
  /// script's `background`): from the frame that brings that report to the one that brings the
  /// foreground report, frames count and real time goes on, but the game stands still: game
  /// time, physics, routines, tweens, animation, routing and the per-frame steps all wait, and
  /// so do callbacks from other threads. Only device reports, the event-stage hooks (the
  /// reminders the system shows) and the end-of-frame hooks (audio, which then stops; saving)
  /// run. Pointers held when the report came count as lifted.
  bool InBackground() const { return _background; }

  /// The deployment configuration (keys, ad-unit ids, service URLs); empty sections until one
  /// is set.
  // Templates so that the scene layer stores the configuration without knowing its type (it is
  // the data layer's); they are instantiated where the caller has included it.
  // One object per engine, made on first use, so a reference taken early sees a later set.
  template <class C = DeploymentConfig>
  const C& Config() const {
    if (!_config) _config = std::make_shared<C>();
    return *_config;
  }
  template <class C = DeploymentConfig>
  void SetConfig(const C& config) {
    if (!_config) _config = std::make_shared<C>();
    *_config = config;
  }

  /// The service T of this engine, created on first use with T(Engine&).
  template <class T>
  T& Get() {
    auto it = _services.find(std::type_index(typeid(T)));
    if (it != _services.end()) return static_cast<T&>(*it->second);
    auto owned = std::make_unique<T>(*this);
    T& ref = *owned;
    _services.emplace(std::type_index(typeid(T)), owned.get());
    _serviceOrder.push_back(std::move(owned));
    return ref;
  }
  template <class T>
  T* Find() {
    auto it = _services.find(std::type_index(typeid(T)));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second);
  }

  /// Runs `fn` at `stage` of every frame, after hooks added earlier.
  void AddHook(FrameStage stage, std::function<void()> fn);

  /// One frame that took `realDelta` seconds of wall time: a step and its render stage.
  void Frame(float realDelta);
  /// One game step of `realDelta` seconds of wall time: every stage but the render, which the
  /// fixed-step loops run once per display frame instead.
  void Step(float realDelta);
  /// The render stage alone, drawing the scene as the last step left it.
  void Render();
  /// `count` frames of `dt` each (tests, the sim driver).
  void RunFrames(int count, float dt = Time::kFixedStep);

 private:
  void RunHooks(FrameStage stage);
  void RunFrame(float realDelta, bool render);
  void DeliverDeviceEvents();

  mutable std::shared_ptr<DeploymentConfig> _config;
  bool _background = false;
  std::unordered_map<std::type_index, Service*> _services;
  std::vector<std::unique_ptr<Service>> _serviceOrder;
  std::vector<std::function<void()>> _hooks[static_cast<int>(FrameStage::EndOfFrame) + 1];
};

}  // namespace sky

#include "platform/host/SimDriver.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <random>

#include "platform/anim/AnimationSystem.h"
#include "platform/fx/EffectsSystem.h"
#include "platform/host/FrameClock.h"
#include "platform/host/Window.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiSystem.h"

namespace sky {

bool ParseScreenshotRequest(std::string_view text, ScreenshotRequest& out, std::string& error) {
  const std::size_t colon = text.find(':');
  const std::string_view frame = text.substr(0, colon);
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(frame.data(), frame.data() + frame.size(), n);
  if (colon == std::string_view::npos || ec != std::errc() || end != frame.data() + frame.size() || n < 1 ||
      colon + 1 >= text.size()) {
    error = "--screenshot wants FRAME:FILE with a frame of 1 or more, got \"" + std::string(text) + "\"";
    return false;
  }
  out.frame = n;
  out.path = std::string(text.substr(colon + 1));
  return true;
}

Vec2 SimScreenAtStart(const std::optional<InputScript>& script, std::int64_t firstFrame) {
  if (script)
    if (const auto screen = script->ScreenAt(firstFrame)) return *screen;
  return {1080, 1920};
}

std::int64_t SimDriver::Run(const SimOptions& o) {
  _engine.screenSize = SimScreenAtStart(o.script, _engine.time.FrameCount() + 1);
  _error.clear();
  // Scripted clicks are routed (and reported when they miss) even before any canvas exists.
  _engine.Get<UiSystem>();
  // Screenshots by frame; the GL context lives only for this run and only if one is asked for.
  std::map<std::int64_t, std::string> shots;
  for (const ScreenshotRequest& r : o.screenshots) {
    if (!shots.emplace(r.frame, r.path).second) {
      _error = "two screenshots asked for frame " + std::to_string(r.frame);
      return 0;
    }
    if (r.frame <= _engine.time.FrameCount()) {
      _error = "no screenshot for frame " + std::to_string(r.frame) + " (" + r.path + "): the run starts at frame " +
               std::to_string(_engine.time.FrameCount() + 1);
      return 0;
    }
  }
  // With nothing to draw, no one will see a figure's limbs or a particle: for this run the
  // animation leaves out its IK pass and particles only age (nothing the game decides reads a
  // pose or where a particle is).
  struct Unseen {
    AnimationSystem* animation;
    EffectsSystem* effects;
    bool limbsWere = false, particlesWere = false;
    ~Unseen() {
      if (animation) animation->SetLimbsUnseen(limbsWere);
      if (effects) effects->SetParticlesUnseen(particlesWere);
    }
  } unseen{_engine.Find<AnimationSystem>(), _engine.Find<EffectsSystem>()};
  if (unseen.animation) {
    unseen.limbsWere = unseen.animation->LimbsUnseen();
    unseen.animation->SetLimbsUnseen(shots.empty());
  }
  if (unseen.effects) {
    unseen.particlesWere = unseen.effects->ParticlesUnseen();
    unseen.effects->SetParticlesUnseen(shots.empty());
  }
  // The context opens while the frames before the first screenshot run (they draw nothing);
  // with a display rate every frame draws, so it must be there first.
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  std::optional<PendingWindow> ownWindow;
  PendingWindow* pending = nullptr;
  if (!shots.empty()) {
    Font::BakeDefaultAhead();
    const WindowOptions wanted =
        WindowOptions::Offscreen(static_cast<int>(_engine.screenSize.x), static_cast<int>(_engine.screenSize.y));
    pending = o.window;
    if (!pending || pending->Options().width != wanted.width || pending->Options().height != wanted.height)
      pending = &ownWindow.emplace(wanted);
  }
  const auto openRenderer = [&] {
    std::string error;
    window = pending->Take(error);
    if (window) renderer = Renderer::Create(_engine, error);
    if (!renderer) {
      _error = "screenshots need an offscreen GL context: " + error;
      return false;
    }
    renderer->SetAutoRender(false);
    return true;
  };
  const bool display = o.displayHz > 0;
  if (pending && display && !openRenderer()) return 0;
  std::int64_t maxFrames = o.frames;
  // With no limit the run lasts until its last screenshot, or one frame.
  if (maxFrames == 0 && o.seconds <= 0 && !o.stop)
    maxFrames = shots.empty() ? 1 : std::max<std::int64_t>(1, shots.rbegin()->first - _engine.time.FrameCount());
  std::int64_t ran = 0;
  // One game step; false once the run is over.
  const auto step = [&] {
    const std::int64_t frame = _engine.time.FrameCount() + 1;
    if (o.script) {
      if (const auto screen = o.script->ScreenAt(frame)) _engine.screenSize = *screen;
      if (const auto insets = o.script->InsetsAt(frame)) _engine.safeArea = *insets;
      o.script->Deliver(frame, _engine.input);
    }
    if (o.beforeFrame) o.beforeFrame(_engine);
    const auto shot = shots.find(frame);
    if (shot != shots.end() && !renderer && !openRenderer()) return false;
    const bool capture = renderer && shot != shots.end();
    if (capture) renderer->RequestScreenshot(shot->second);
    if (!display) {
      _engine.Frame(o.dt);
    } else {
      // A screenshot shows the step itself, not wherever the display frame ends.
      _engine.Step(o.dt);
      if (capture) _engine.Render();
    }
    ++ran;
    if (capture && renderer->ScreenshotPending()) {
      _error = "screenshot of frame " + std::to_string(frame) + " failed: the frame was not drawn";
      return false;
    }
    if (maxFrames > 0 && ran >= maxFrames) return false;
    if (o.seconds > 0 && _engine.time.GameTime() + 1e-9 >= o.seconds) return false;
    if (o.stop && o.stop()) return false;
    // A frozen clock with only a seconds limit would never end: cap at ten minutes of frames.
    if (maxFrames == 0 && ran >= 36000 * 10) return false;
    return true;
  };
  _displayFrames = 0;
  _dropped = 0;
  if (!display) {
    while (step()) {
    }
  } else {
    FrameClock clock(o.dt);
    std::mt19937 jitter(o.jitterSeed);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    bool going = true;
    while (going) {
      double delta = 1.0 / o.displayHz;
      if (o.displayJitter > 0) delta *= 1.0 + spread(jitter) * o.displayJitter;
      if (static_cast<std::size_t>(_displayFrames) < o.displayFrames.size())
        delta = o.displayFrames[static_cast<std::size_t>(_displayFrames)];
      ++_displayFrames;
      const int owed = clock.Advance(delta);
      for (int i = 0; i < owed && going; ++i) going = step();
      _engine.interpolation = clock.Alpha();
      _engine.Render();
    }
    _dropped = clock.Dropped();
  }
  if (_error.empty()) {
    for (const auto& [frame, path] : shots)
      if (frame > _engine.time.FrameCount()) {
        _error = "no screenshot for frame " + std::to_string(frame) + " (" + path + "): the run ended at frame " +
                 std::to_string(_engine.time.FrameCount());
        break;
      }
  }
  // The files are encoded off the steps; a failure is known once they are all written.
  if (renderer && _error.empty() && !renderer->LastScreenshotError().empty()) {
    const std::string& why = renderer->LastScreenshotError();
    _error = "screenshot failed: " + why;
    for (const auto& [frame, path] : shots)
      if (why.find(path) != std::string::npos)
        _error = "screenshot of frame " + std::to_string(frame) + " failed: " + why;
  }
  renderer.reset();  // while its context is still current
  return ran;
}

}  // namespace sky

#include "platform/tween/TweenSystem.h"

#include <algorithm>

namespace sky {

TweenSystem::TweenSystem(Engine& engine) {
  engine.AddHook(FrameStage::Tweens, [this, &engine] { Step(engine.time.DeltaTime()); });
}

void TweenSystem::Add(std::shared_ptr<Sequence::Data> data) { _playing.push_back(std::move(data)); }

void TweenSystem::Step(float dt) {
  const std::size_t n = _playing.size();
  bool ended = false;
  for (std::size_t i = 0; i < n; ++i) {
    // Keep the data alive through its own callbacks, which may drop the last outside handle.
    const std::shared_ptr<Sequence::Data> data = _playing[i];
    if (!Sequence::Advance(*data, dt)) {
      _playing[i].reset();
      ended = true;
    }
  }
  if (ended) std::erase_if(_playing, [](const auto& p) { return p == nullptr; });
}

}  // namespace sky

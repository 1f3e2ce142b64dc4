#pragma once
// The per-engine tween service: advances every playing sequence at the tween step of the frame
// (after routines and delayed calls, before animation).
#include <memory>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/tween/Sequence.h"

namespace sky {

class TweenSystem : public Service {
 public:
  explicit TweenSystem(Engine& engine);

  void Add(std::shared_ptr<Sequence::Data> data);
  /// Advances every playing sequence by `dt` seconds; ones added meanwhile wait for the next step.
  void Step(float dt);
  std::size_t PlayingCount() const { return _playing.size(); }

 private:
  std::vector<std::shared_ptr<Sequence::Data>> _playing;
};

}  // namespace sky

#include "platform/app/SimDriver.h"

namespace sky {

std::int64_t SimDriver::Run(const SimOptions& o) {
  _engine.screenSize = {1080, 1920};
  std::int64_t maxFrames = o.frames;
  if (maxFrames == 0 && o.seconds <= 0 && !o.stop) maxFrames = 1;
  std::int64_t ran = 0;
  for (;;) {
    const std::int64_t frame = _engine.time.FrameCount() + 1;
    if (o.script) o.script->Deliver(frame, _engine.input);
    if (o.beforeFrame) o.beforeFrame(_engine);
    _engine.Frame(o.dt);
    ++ran;
    if (maxFrames > 0 && ran >= maxFrames) break;
    if (o.seconds > 0 && _engine.time.GameTime() + 1e-9 >= o.seconds) break;
    if (o.stop && o.stop()) break;
    // A frozen clock with only a seconds limit would never end: cap at ten minutes of frames.
    if (maxFrames == 0 && ran >= 36000 * 10) break;
  }
  return ran;
}

}  // namespace sky

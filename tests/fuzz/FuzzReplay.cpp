// Replay files (sim --replay): the header the replay reader takes, then the events as the
// input-script reader takes them from the same file.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzDataDir.h"
#include "platform/host/InputScript.h"
#include "tools/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("skychain-fuzz-replay-" + std::to_string(getpid()) + ".txt")).string();
  sky::fuzz::WriteFile(path, data, size);
  sky::ReplayInfo info;
  std::string error;
  sky::ReadReplayInfo(path, info, error);
  if (auto script = sky::InputScript::Load(path, error)) {
    sky::FrameInput input;
    script->Deliver(script->LastFrame(), input);
  }
  return 0;
}

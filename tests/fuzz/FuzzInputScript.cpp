// The input-script reader (sim --input), and delivery of what it read.
#include <cstdint>
#include <string>

#include "platform/host/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto script = sky::InputScript::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.txt", error);
  if (script) {
    sky::FrameInput input;
    script->Deliver(script->LastFrame(), input);
  }
  return 0;
}

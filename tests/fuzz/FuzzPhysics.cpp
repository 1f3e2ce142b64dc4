// The physics layers file (physics.json).
#include <cstdint>
#include <string_view>

#include "platform/data/DataError.h"
#include "platform/data/PhysicsLayers.h"

// Hands the raw bytes to the layer-table parser and ignores its answer, so only a crash or abort
// counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sky::DataError error;
  sky::ParseLayerTable(std::string_view(reinterpret_cast<const char*>(data), size), "physics.json", error);
  return 0;
}

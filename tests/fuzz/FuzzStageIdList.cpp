// The stored stage-id list ("StageIdList"): parsed, joined, and parsed again to the same list.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/RemoteConfigDataStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto list =
      sky::RemoteConfigDataStore::ParseStageIdList(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto again = sky::RemoteConfigDataStore::ParseStageIdList(sky::RemoteConfigDataStore::JoinStageIdList(list));
  if (again != list) std::abort();  // a list the game writes must read back as written
  return 0;
}

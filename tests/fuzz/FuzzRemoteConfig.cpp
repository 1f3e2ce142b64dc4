// Remote-configuration answers: the body of a fetch, parsed into the values the game reads.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/sdk/remoteconfig/RemoteConfigClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::map<std::string, sky::ConfigValue, std::less<>> values;
  std::string error;
  sky::ParseRemoteConfigBody(std::string_view(reinterpret_cast<const char*>(data), size), values, error);
  return 0;
}

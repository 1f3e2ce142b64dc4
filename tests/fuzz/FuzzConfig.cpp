// The deployment configuration (config.json and --config overlays).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/data/DeploymentConfig.h"

// The input has no terminating zero, so the view carries its size. Errors are ignored: rejecting
// bad input is a normal result here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sky::DeploymentConfig config;
  std::vector<sky::DataError> errors;
  sky::ReadDeploymentConfig(std::string_view(reinterpret_cast<const char*>(data), size), "config.json", config, errors);
  return 0;
}

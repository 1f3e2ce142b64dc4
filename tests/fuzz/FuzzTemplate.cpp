// The template loader: one fuzzed file under templates/, compiled with everything it names.
#include <string>
#include <vector>

#include "FuzzDataDir.h"
#include "platform/data/DataError.h"
#include "platform/data/TemplateLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = sky::fuzz::DataDir();
  sky::fuzz::WriteFile(dir + "/templates/fuzz.json", data, size);
  sky::TemplateLibrary library(dir);
  std::vector<sky::DataError> errors;
  library.Template("fuzz", &errors);
  return 0;
}

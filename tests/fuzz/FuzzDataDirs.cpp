// Whole data dirs: one input is several files (split at NUL bytes), written as templates t0, t1,
// ... beside the shipped ones and compiled together, so templates can nest each other, copy
// each other many times over and form chains and cycles, which a single fuzzed file cannot.
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzDataDir.h"
#include "platform/data/DataError.h"
#include "platform/data/TemplateLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  constexpr std::size_t kMaxFiles = 24;
  const std::string& dir = sky::fuzz::DataDir();
  const std::string own = dir + "/templates/t";
  std::error_code ec;
  fs::remove_all(own, ec);
  fs::create_directories(own);
  std::size_t files = 0;
  for (std::size_t start = 0; start <= size && files < kMaxFiles; ++files) {
    std::size_t end = start;
    while (end < size && data[end] != 0) ++end;
    sky::fuzz::WriteFile(own + "/" + std::to_string(files) + ".json", data + start, end - start);
    start = end + 1;
  }
  sky::TemplateLibrary library(dir);
  std::vector<sky::DataError> errors;
  for (std::size_t k = 0; k < files; ++k) library.Template("t/" + std::to_string(k), &errors);
  return 0;
}

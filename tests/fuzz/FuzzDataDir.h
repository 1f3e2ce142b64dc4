#pragma once
// A scratch data dir for the loader fuzzers: the shipped templates and layers, plus one file
// that each input replaces, so fuzzed files can name real templates as well as broken ones.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "tools/RegisterTools.h"

namespace sky::fuzz {

inline const std::string& DataDir() {
  static const std::string dir = [] {
    namespace fs = std::filesystem;
    RegisterToolComponents();
    Log::SetConsoleLevel(LogLevel::Error);
    std::string tmpl = (fs::temp_directory_path() / "skychain-fuzz-XXXXXX").string();
    const std::string d = mkdtemp(tmpl.data());
    fs::copy(std::string(SKY_SOURCE_DATA_DIR) + "/templates", d + "/templates", fs::copy_options::recursive);
    fs::copy_file(std::string(SKY_SOURCE_DATA_DIR) + "/physics.json", d + "/physics.json");
    fs::create_directories(d + "/scenes");
    return d;
  }();
  return dir;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace sky::fuzz

#pragma once
#include <cstdint>
#include <string>

#include "platform/render/Gl.h"

namespace sky {

/// Compiles and links a program from two sources; 0 with `error` set when either fails.
/// `retrievable` asks the driver to keep the binary for the cache.
GLuint LinkProgram(const char* vs, const char* fs, std::string& error, bool retrievable = false);

// Linked programs kept as the driver's binaries in the user dir (shader-cache/NAME.bin): compiling
// and linking the shaders from source is most of a renderer's start on a software driver. Each
// file holds a key of the driver and the sources, so a driver or game update compiles afresh and
// replaces it without a word (that is the cache working: an offscreen run and a window are
// different drivers too); a file that is not a whole binary of this game is replaced with one
// log line.
class ProgramCache {
 public:
  explicit ProgramCache(const std::string& userDir);
  /// The linked program `name` (the cache file's name), from the cache when it holds this driver's
  /// binary of these sources, else from source (and then kept); 0 with `error` set on failure.
  GLuint Link(const char* name, const char* vs, const char* fs, std::string& error);

 private:
  [[maybe_unused]] static constexpr char kMagic[8] = {'S', 'K', 'Y', 'P', 'R', 'G', '1', '\n'};
  struct Header {
    char magic[8];
    std::uint64_t key;
    std::uint32_t format;
    std::uint32_t length;
  };

  std::uint64_t Key(const char* vs, const char* fs) const;
#ifndef __EMSCRIPTEN__
  GLuint Load(const std::string& file, std::uint64_t key, std::string& why) const;
  void Store(const std::string& file, std::uint64_t key, GLuint program);
#endif

  [[maybe_unused]] static constexpr std::uint32_t kMaxBytes = 64u << 20;
  std::string _dir;  // "" when binaries cannot be kept
  std::string _driver;
  [[maybe_unused]] bool _storeReported = false;
};

}  // namespace sky

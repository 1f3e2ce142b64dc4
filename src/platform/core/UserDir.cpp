/*
 * Walks the absolute path from the root down and makes each missing folder, stopping at the first
 * failure.
 */
#include "platform/core/UserDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sky {

namespace fs = std::filesystem;

bool CreateUserDir(const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "the user dir is empty";
    return false;
  }
  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec);
  if (ec) {
    error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  // Each missing folder from the top down, so parents made for it are private too.
  fs::path path;
  for (const fs::path& part : target) {
    path /= part;
    if (fs::is_directory(path, ec)) continue;
    // EEXIST is let through because another process may have made the folder since the check; if a
    // plain file has the name, the next test refuses it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + path.string() + ": " + std::strerror(errno);
      return false;
    }
    if (!fs::is_directory(path, ec)) {
      error = "cannot create " + dir + ": " + path.string() + " is not a folder";
      return false;
    }
  }
  return true;
}

}  // namespace sky

#include "platform/core/UserDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/Log.h"

namespace sky {

namespace fs = std::filesystem;

namespace {

std::string Octal(unsigned mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", mode);
  return buf;
}

// A user dir made by an older version, unpacked from a backup or made by hand may be open to
// other users of the machine. The dir and everything in it lose the group and other bits;
// symbolic links are neither followed nor changed.
void MakePrivate(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const unsigned before = st.st_mode & 0777u;
  int opened = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) != 0 || S_ISLNK(entry.st_mode)) continue;
    if ((entry.st_mode & 077u) != 0 && ::chmod(it->path().c_str(), entry.st_mode & 0700u) == 0) ++opened;
  }
  if ((before & 077u) == 0 && opened == 0) return;
  if ((before & 077u) != 0 && ::chmod(dir.c_str(), before & 0700u) != 0) {
    Log::Warning("user dir " + dir.string() + ": open to other users (mode " + Octal(before) +
                 ") and cannot be made private: " + std::strerror(errno));
    return;
  }
  Log::Info("user dir " + dir.string() + ": was open to other users (mode " + Octal(before) + ", " +
            std::to_string(opened) + " entries in it); made private (" + Octal(before & 0700u) + ")");
}

}  // namespace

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

void MakeUserDirPrivate(const std::string& dir) {
  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec);
  if (!ec) MakePrivate(target);
}

}  // namespace sky

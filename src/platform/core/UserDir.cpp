/*
 * Creates, tightens and reads private files through POSIX calls, which expose modes, file types
 * and errno. CreateUserDir and MakeUserDirPrivate both work on the absolute path; the first leaves
 * existing folders as they are, and the second strips their bits. ReadRegularFile does all its
 * work on one descriptor.
 */
#include "platform/core/UserDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
  // With lstat, a dir that is itself a symbolic link is left alone.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const unsigned before = st.st_mode & 0777u;
  int opened = 0;
  std::error_code ec;
  // An error ends the walk early; entries already changed stay changed and are counted.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) != 0 || S_ISLNK(entry.st_mode)) continue;
    // The mask keeps only owner bits: 0644 becomes 0600 and 0755 becomes 0700. Setuid, setgid and
    // sticky bits go too.
    if ((entry.st_mode & 077u) != 0 && ::chmod(it->path().c_str(), entry.st_mode & 0700u) == 0) ++opened;
  }
  if ((before & 077u) == 0 && opened == 0) return;
  // A dir that was private but held open entries skips this step and still gets the log line.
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
  // For /home/a/x the path grows as /, /home, /home/a, /home/a/x.
  for (const fs::path& part : target) {
    path /= part;
    if (fs::is_directory(path, ec)) continue;
    // EEXIST may mean that another process just made the folder, or that a file is in the way; the
    // next check tells them apart.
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

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
  text.clear();
  error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks the descriptor, not the path, so the file examined is the file read even if the name is
  // replaced meanwhile.
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error = "cannot read " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
    ok = false;
  } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    ok = false;
  }
  char buf[16384];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is tried again.
      if (errno == EINTR) continue;
      error = "cannot read " + path + ": " + std::strerror(errno);
      ok = false;
    } else if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
      // Reached when the file grew after fstat or reports less than it holds, as files in /proc
      // do. Exactly maxBytes bytes still pass.
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
      ok = false;
    } else {
      text.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // A partial read never reaches the caller.
  if (!ok) text.clear();
  return ok;
}

void MakeUserDirPrivate(const std::string& dir) {
  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec);
  if (!ec) MakePrivate(target);
}

}  // namespace sky

/*
 * Looks up, reads and lists files below a data directory, and checks the names such files are
 * asked for by. The path is joined from the directory and a relative part on each call, so nothing
 * is kept between calls. Queries use the error_code overloads, so a missing path ends in a false
 * result, an empty list or a DataError rather than an exception.
 */
#include "platform/data/DataFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sky {
namespace fs = std::filesystem;

bool ReadDataFile(const std::string& dataDir, const std::string& relPath, std::string& text, DataError& error) {
  const fs::path path = fs::path(dataDir) / relPath;
  std::error_code ec;
  // Tested before opening, because on some platforms a stream opens a directory and fails only
  // when read.
  if (!fs::is_regular_file(path, ec)) {
    error = {relPath, "",
             std::string("cannot read: ") + (fs::exists(path, ec) ? "not a regular file" : "no such file")};
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = {relPath, "", std::string("cannot read: ") + std::strerror(errno)};
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = {relPath, "", std::string("cannot read: ") + std::strerror(errno)};
    return false;
  }
  return true;
}

bool DataFileExists(const std::string& dataDir, const std::string& relPath) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(dataDir) / relPath, ec);
}

std::vector<std::string> ListDataFiles(const std::string& dataDir, const std::string& folder,
                                       std::string_view extension) {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root(dataDir);
  if (!fs::is_directory(root / folder, ec)) return out;
  // An iteration error ends the loop, and the paths found so far are returned.
  for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string rel = fs::relative(it->path(), root, ec).generic_string();
    if (rel.size() > extension.size() && rel.ends_with(extension)) out.push_back(rel);
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

bool IsSafeDataName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  // The bound is <= so that a trailing slash still yields its empty last segment: for "a/" start
  // becomes 2, the size, and the name is refused.
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view seg = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    for (const char c : seg) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
      if (!ok) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace sky

/*
 * Finds, lists and reads files under a data dir, and decides which names may become paths there.
 * Reading and listing take a relative path as given, so a name that comes from data has to pass
 * the segment check first. Names from outside the code take a stricter route: the link's shape is
 * tested, its bare name is cut out, and the resolved path must sit directly in the expected
 * folder. Failures come back as a DataError or a one-line reason, and no state is kept between
 * calls.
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

// An empty `dataDir` leaves `relPath` to stand alone, which is how LoadDeploymentConfig reads an
// overlay file from the path it was given.
bool ReadDataFile(const std::string& dataDir, const std::string& relPath, std::string& text, DataError& error) {
  const fs::path path = fs::path(dataDir) / relPath;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = {relPath, "",
             std::string("cannot read: ") + (fs::exists(path, ec) ? "not a regular file" : "no such file")};
    return false;
  }
  // Binary mode keeps the bytes as stored, with no line-ending translation.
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

bool DataPathExists(const std::string& dataDir, const std::string& relPath) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as present here while
  // DataFileExists, which follows links, says false.
  return fs::symlink_status(fs::path(dataDir) / relPath, ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string> ListDataFiles(const std::string& dataDir, const std::string& folder,
                                       std::string_view extension) {
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path root(dataDir);
  if (!fs::is_directory(root / folder, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string rel = fs::relative(it->path(), root, ec).generic_string();
    if (rel.size() > extension.size() && rel.ends_with(extension)) out.push_back(rel);
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

bool IsSafeDataName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  // `<=` lets a trailing slash yield one last empty segment: for "blocks/" the second round starts
  // at 7, the size, and is refused. A leading or doubled slash fails the same way, so no absolute
  // path passes.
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

namespace {

constexpr std::string_view kDocumentPrefix = "file:legal/";
constexpr std::string_view kDocumentExtension = ".html";

bool IsPlainSegment(std::string_view name) { return name.find('/') == std::string_view::npos && IsSafeDataName(name); }

}  // namespace

std::string ResolveDataResource(const std::string& dataDir, std::string_view folder, std::string_view name,
                                std::string_view extension, std::string& why) {
  if (!IsPlainSegment(name)) {
    why = "\"" + std::string(name.substr(0, 80)) + "\" is not a plain file name";
    return {};
  }
  if (dataDir.empty()) {
    why = "there is no data dir";
    return {};
  }
  std::error_code ec;
  // The folder is resolved too, so the parent comparison below still holds when the data dir or
  // the folder is itself reached through a link.
  const fs::path dir = fs::canonical(fs::path(dataDir) / folder, ec);
  if (ec) {
    why = "the data dir has no " + std::string(folder) + " folder";
    return {};
  }
  const std::string file = std::string(folder) + "/" + std::string(name) + std::string(extension);
  // canonical fails on a missing file, so `ec` covers that case before the file type is looked at.
  const fs::path path = fs::canonical(fs::path(dataDir) / file, ec);
  if (ec || !fs::is_regular_file(path, ec)) {
    why = file + " is not installed";
    return {};
  }
  // A symbolic link may point anywhere; only a file that really is in the folder counts.
  if (path.parent_path() != dir) {
    why = file + " resolves outside the data dir's " + std::string(folder) + " folder";
    return {};
  }
  return path.string();
}

bool IsGameDocumentLink(std::string_view link) {
  if (!link.starts_with(kDocumentPrefix) || !link.ends_with(kDocumentExtension)) return false;
  const std::string_view name = link.substr(kDocumentPrefix.size());
  // The size test refuses "file:legal/.html", whose name is nothing but the extension.
  return name.size() > kDocumentExtension.size() && IsPlainSegment(name);
}

// Drops only the five characters of "file:", keeping the folder. The result views the caller's
// `link`, which must outlive it.
std::string_view GameDocumentName(std::string_view link) { return link.substr(std::string_view("file:").size()); }

std::string ResolveGameDocument(const std::string& dataDir, std::string_view link, std::string& why) {
  if (!IsGameDocumentLink(link)) {
    why = "not a page of the game's own (file:legal/NAME.html)";
    return {};
  }
  std::string_view name = link.substr(kDocumentPrefix.size());
  // ResolveDataResource appends the extension again, so "file:legal/terms.html" is passed on as
  // "terms".
  name.remove_suffix(kDocumentExtension.size());
  return ResolveDataResource(dataDir, "legal", name, kDocumentExtension, why);
}

}  // namespace sky

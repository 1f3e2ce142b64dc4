/*
 * Finds the running program's folder through its /proc link, then tries fixed folders relative to
 * it; an explicit folder wins without any check on disk.
 */
#include "platform/core/DataLocation.h"

#include <filesystem>
#include <system_error>

namespace sky {

namespace fs = std::filesystem;

std::string ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "";
  return exe.parent_path().string();
}

DataLocation FindDataDir(const std::string& explicitDir, const std::string& exeDir) {
  if (!explicitDir.empty()) return {explicitDir, "--data"};
  if (exeDir.empty()) return {};
  const fs::path base(exeDir);
  const struct {
    fs::path dir;
    const char* source;
  } candidates[] = {{base / ".." / "data", "beside the build"}, {base / ".." / "share" / "skychain", "installed"}};
  for (const auto& c : candidates) {
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // so the loop moves on to the next candidate.
    if (!fs::is_directory(c.dir / "scenes", ec)) continue;
    // Shown by --version and in error lines, so without the "bin/.." detour.
    const fs::path clean = fs::weakly_canonical(c.dir, ec);
    return {(ec ? c.dir : clean).string(), c.source};
  }
  return {};
}

}  // namespace sky

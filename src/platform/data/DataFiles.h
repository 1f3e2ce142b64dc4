#pragma once
// The one way data files are read, so the game could later read them from a packaged archive.
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataError.h"

namespace sky {

/// Reads `dataDir`/`relPath`; on failure returns false with `error` (a fault of the whole file).
bool ReadDataFile(const std::string& dataDir, const std::string& relPath, std::string& text, DataError& error);
bool DataFileExists(const std::string& dataDir, const std::string& relPath);
/// Every file under `dataDir`/`folder` (recursively) whose name ends in `extension`, as paths
/// relative to `dataDir` with '/' separators, sorted.
std::vector<std::string> ListDataFiles(const std::string& dataDir, const std::string& folder,
                                       std::string_view extension);

/// The file of template `name` ("blocks/rails" -> "templates/blocks/rails.json").
inline std::string TemplateFileName(const std::string& name) { return "templates/" + name + ".json"; }

/// True for names like "blocks/rails_slope": '/'-separated segments of letters, digits, '_',
/// '-' and '.', none of them "." or "..". Anything else could reach outside the data dir.
bool IsSafeDataName(std::string_view name);

}  // namespace sky

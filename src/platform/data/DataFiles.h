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
/// Whether anything is at `relPath` (a file, a folder, a device a link points to): something the
/// data dir means to hold, to be read (and refused if it is no regular file), not skipped.
bool DataPathExists(const std::string& dataDir, const std::string& relPath);
/// Every file under `dataDir`/`folder` (recursively) whose name ends in `extension`, as paths
/// relative to `dataDir` with '/' separators, sorted.
std::vector<std::string> ListDataFiles(const std::string& dataDir, const std::string& folder,
                                       std::string_view extension);

/// The file of template `name` ("blocks/rails" -> "templates/blocks/rails.json").
inline std::string TemplateFileName(const std::string& name) { return "templates/" + name + ".json"; }

/// True for names like "blocks/rails_slope": '/'-separated segments of letters, digits, '_',
/// '-' and '.', none of them "." or "..". Anything else could reach outside the data dir.
bool IsSafeDataName(std::string_view name);

/// The one check for a file of the data dir named by a string from outside the code (a
/// notification's icon, a link of the deployment configuration): `<dataDir>/<folder>/<name>
/// <extension>` as an absolute path with every symbolic link resolved, or "" with a one-line
/// reason in `why` when `name` is not one plain segment (letters, digits, '_', '-', '.'; not "."
/// or ".."), the file is missing or not a regular file, or it resolves outside that folder.
std::string ResolveDataResource(const std::string& dataDir, std::string_view folder, std::string_view name,
                                std::string_view extension, std::string& why);

/// "file:legal/NAME.html": a page the game ships in its data dir's legal folder, which a link of
/// the deployment configuration may name instead of a web address. Only the shape is checked.
bool IsGameDocumentLink(std::string_view link);
/// The installed page a game document link names (ResolveDataResource in "legal"), or "" with
/// a reason.
std::string ResolveGameDocument(const std::string& dataDir, std::string_view link, std::string& why);
/// The page's name relative to the data dir ("legal/terms.html"), for a link of that shape.
std::string_view GameDocumentName(std::string_view link);

}  // namespace sky

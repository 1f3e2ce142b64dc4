#pragma once
// A data error as a record: where it is and why, formatted only where it is shown.
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/Printable.h"

namespace sky {

struct DataError {
  std::string file;  ///< relative to the data dir, or the path given on the command line
  std::string path;  ///< JSON pointer ("/" for the document's root, "" for the whole file)
  std::string reason;

  /// "<file>: <json path>: <reason>" (bytes that are not printable UTF-8 escaped), or "<file>: <reason>" for an error
  /// of the whole file (just the reason when no file is concerned, as for a name that could not be a file).
  std::string Format() const {
    // Names and values quoted from a file may hold any byte: shown escaped, on one line.
    std::string out = file.empty() ? "" : EscapeUnprintable(file) + ": ";
    if (!path.empty()) out += EscapeUnprintable(path) + ": ";
    return out + EscapeUnprintable(reason);
  }
  // Spelled out: not every standard library's string has a three-way comparison yet.
  bool operator<(const DataError& o) const { return std::tie(file, path, reason) < std::tie(o.file, o.path, o.reason); }
  bool operator==(const DataError&) const = default;
};

/// Appends `error` unless the same record is already there (a broken template is named by every
/// file that uses it).
inline void AddUnique(std::vector<DataError>& errors, DataError error) {
  for (const DataError& e : errors)
    if (e == error) return;
  errors.push_back(std::move(error));
}

}  // namespace sky

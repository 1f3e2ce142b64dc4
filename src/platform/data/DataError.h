#pragma once
// A data error as a record: where it is and why, formatted only where it is shown.
#include <string>

namespace sky {

struct DataError {
  std::string file;  ///< relative to the data dir, or the path given on the command line
  std::string path;  ///< JSON pointer ("" for the whole file)
  std::string reason;

  /// "<file>: <json path>: <reason>", or "<file>: <reason>" for an error of the whole file.
  std::string Format() const { return path.empty() ? file + ": " + reason : file + ": " + path + ": " + reason; }
  bool operator==(const DataError&) const = default;
};

}  // namespace sky

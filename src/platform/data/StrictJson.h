#pragma once
// Strict JSON for data files: a syntax error names its line and column, a key given twice in one
// object is an error (the second would silently win), and nesting is bounded. Only the data
// layer's sources include this header, to keep JSON out of most translation units.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/data/DataError.h"

namespace sky {

using Json = nlohmann::json;

/// Parses `text`; on failure returns false with `error` naming `file` and where the fault is.
/// A number too large for a double is a fault, not an exception.
bool ParseStrictJson(std::string_view text, const std::string& file, Json& out, DataError& error);

/// Appends one JSON-pointer segment ("/name", with '~' and '/' escaped) to `path`.
std::string JsonPathJoin(const std::string& path, std::string_view segment);
std::string JsonPathJoin(const std::string& path, std::size_t index);
/// The JSON kind of `j` for messages: "string", "float", "int", "object"...
const char* JsonKindName(const Json& j);

}  // namespace sky

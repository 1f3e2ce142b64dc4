#pragma once
// Remote configuration values: each one read three ways (text, whole number, true or false), from
// a fetched JSON answer or from the defaults the game sets.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sky {

enum class ValueSource { Static, Default, Remote };

/// One value read three ways. A value that is not an integer reads as 0, one that is not a bool
/// as false.
struct ConfigValue {
  std::string StringValue;
  std::int64_t LongValue = 0;
  bool BooleanValue = false;
  ValueSource Source = ValueSource::Static;
  /// Whether the value reads as a whole number (LongValue) or as true or false (BooleanValue);
  /// otherwise those hold 0 and false, which the game must not take for what was sent.
  bool LongValid = false;
  bool BooleanValid = false;
};

using ConfigDefault = std::variant<std::int64_t, bool, std::string, std::vector<std::int32_t>>;
using ConfigDefaults = std::vector<std::pair<std::string, ConfigDefault>>;

/// What a default reads as: its text, and its number or truth where it has one.
ConfigValue ConfigValueOf(const ConfigDefault& value);

/// Values nest no deeper than this (the answer is an object of flat values; what nests deeper is
/// refused before it is parsed: writing it out again would recurse once per level).
inline constexpr int kMaxRemoteConfigDepth = 32;
/// Whether the JSON `text` opens more than `limit` arrays and objects inside each other.
bool JsonNestsDeeperThan(std::string_view text, int limit);

/// The configuration text of a fetch answer: a JSON object of key to value, as values the client
/// reads; false with a one-line reason otherwise.
bool ParseRemoteConfigBody(std::string_view body, std::map<std::string, ConfigValue, std::less<>>& out,
                           std::string& error);

}  // namespace sky

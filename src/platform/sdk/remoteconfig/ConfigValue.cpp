/*
 * Reads one configuration value as text, whole number and truth value, with flags telling which
 * readings hold. Fetched JSON goes through FromJson and the game's defaults through ConfigValueOf;
 * strings from both meet in FromText, so the same text reads alike whichever side it came from.
 * ParseRemoteConfigBody checks the nesting of an answer before parsing it and replaces the
 * caller's map only once the answer is accepted.
 */
#include "platform/sdk/remoteconfig/ConfigValue.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace sky {
namespace {

// Surrounding white space is allowed but the rest must be one decimal number: " 42 " gives 42,
// while "4x2" and "4.2" fail. On failure `out` is left alone, so LongValue keeps its 0.
bool ParseLong(std::string_view text, std::int64_t& out) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // Needed because strtoll consumes nothing of an empty text and reports no error, which the end
  // check below would accept as 0.
  if (text.empty()) return false;
  // A string_view need not end in a null character, which strtoll relies on.
  const std::string s(text);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

// Ignores case but does not trim, so " true" is neither. Empty text is a valid false, though it is
// no valid number.
bool ParseBool(std::string_view text, bool& out) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "true" || s == "1" || s == "yes" || s == "on") return out = true, true;
  if (s == "false" || s == "0" || s == "no" || s == "off" || s.empty()) return out = false, true;
  return false;
}

ConfigValue FromText(std::string text, ValueSource source) {
  ConfigValue v;
  v.Source = source;
  v.LongValid = ParseLong(text, v.LongValue);
  v.BooleanValid = ParseBool(text, v.BooleanValue);
  // Moved last, since both parsers above still read the text.
  v.StringValue = std::move(text);
  return v;
}

// Strings are taken directly because dump() would put quotes around them.
std::string ScalarText(const nlohmann::json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
  if (j.is_null()) return "";
  return j.dump();
}

ConfigValue FromJson(const nlohmann::json& j) {
  ConfigValue v;
  v.Source = ValueSource::Remote;
  if (j.is_array()) {
    // A list of numbers reads as its items joined by ",", the form the game's lists take.
    std::string text;
    // [1,2,3] becomes "1,2,3". Both valid flags stay false, so a list is read through its text.
    for (const auto& item : j) {
      if (!text.empty()) text += ',';
      text += ScalarText(item);
    }
    v.StringValue = std::move(text);
    return v;
  }
  // Tested before is_number_integer, which is also true for unsigned values. 18446744073709551615
  // gives a LongValue of -1, while StringValue keeps all its digits.
  if (j.is_number_unsigned()) {
    // Above the signed range, the low 64 bits.
    v.LongValue = static_cast<std::int64_t>(j.get<std::uint64_t>());
    v.BooleanValue = j.get<std::uint64_t>() != 0;
    v.StringValue = j.dump();
    v.LongValid = v.BooleanValid = true;
    return v;
  }
  if (j.is_number_integer()) {
    v.LongValue = j.get<std::int64_t>();
    v.BooleanValue = v.LongValue != 0;
    v.StringValue = j.dump();
    v.LongValid = v.BooleanValid = true;
    return v;
  }
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // The limit lies just under 2^63, beyond which the cast would be undefined. The cast drops the
    // fraction, so 2.7 reads as 2 and -2.7 as -2.
    v.LongValid = std::isfinite(d) && std::fabs(d) < 9.2e18;
    if (v.LongValid) v.LongValue = static_cast<std::int64_t>(d);
    v.BooleanValue = d != 0;
    v.BooleanValid = !std::isnan(d);
    v.StringValue = j.dump();
    return v;
  }
  if (j.is_boolean()) {
    v.BooleanValue = j.get<bool>();
    v.LongValue = v.BooleanValue ? 1 : 0;
    v.StringValue = v.BooleanValue ? "true" : "false";
    v.LongValid = v.BooleanValid = true;
    return v;
  }
  if (j.is_string()) return FromText(j.get<std::string>(), ValueSource::Remote);
  // Null and nested objects carry text only; dump() recurses through the levels, which is why the
  // depth is limited before parsing.
  v.StringValue = j.is_null() ? "" : j.dump();
  return v;
}

}  // namespace

ConfigValue ConfigValueOf(const ConfigDefault& d) {
  return std::visit(
      [](const auto& x) -> ConfigValue {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::int64_t>) {
          // The initialisers follow the order of ConfigValue's fields, so reordering the struct
          // changes what these lines mean.
          return ConfigValue{std::to_string(x), x, x != 0, ValueSource::Default, true, true};
        } else if constexpr (std::is_same_v<X, bool>) {
          return ConfigValue{x ? "true" : "false", x ? 1 : 0, x, ValueSource::Default, true, true};
        } else if constexpr (std::is_same_v<X, std::string>) {
          return FromText(x, ValueSource::Default);
        } else {
          // What remains is the list of integers: {7, -3} becomes "7,-3", the form FromJson gives
          // a fetched list. The flags left out below default to false.
          std::string text;
          for (std::int32_t n : x) {
            if (!text.empty()) text += ',';
            text += std::to_string(n);
          }
          return ConfigValue{text, 0, false, ValueSource::Default};
        }
      },
      d);
}

// Scans characters without parsing, skipping brackets inside strings. "[[1]]" with a limit of 1
// returns true at the second bracket. Bracket kinds are not matched; malformed text is left to the
// parser.
bool JsonNestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so \" does not end the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

bool ParseRemoteConfigBody(std::string_view body, std::map<std::string, ConfigValue, std::less<>>& out,
                           std::string& error) {
  if (JsonNestsDeeperThan(body, kMaxRemoteConfigDepth)) {
    error = "the answer nests deeper than " + std::to_string(kMaxRemoteConfigDepth) + " levels";
    return false;
  }
  // With exceptions turned off, a syntax error comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (j.is_discarded()) {
    error = "the answer is not JSON";
    return false;
  }
  if (!j.is_object()) {
    error = "the answer is not a JSON object";
    return false;
  }
  // Cleared only here, so a refused body leaves the caller's map as it was.
  out.clear();
  for (const auto& [key, value] : j.items()) out[key] = FromJson(value);
  return true;
}

}  // namespace sky

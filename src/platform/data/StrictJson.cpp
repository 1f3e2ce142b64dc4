/*
 * Parses JSON text into a document and turns the first fault into a `DataError` with a path or a
 * line and column. `ParseStrictJson` runs nlohmann's SAX parser over a `StrictBuilder`, which
 * builds the tree from the events and stops the parse by returning false on a repeated key or too
 * deep nesting. Those faults fill `error` and `errorPath`; the parser's own arrive through
 * `parse_error` and fill `syntax`. `ParseStrictJson` tells the two apart by whether `error` is
 * empty.
 */
#include "platform/data/StrictJson.h"

#include <vector>

namespace sky {
namespace {

constexpr std::size_t kMaxDepth = 200;

// Builds the document from parse events, checking what the default parser lets through.
// NOLINTNEXTLINE(bugprone-exception-escape): only its implicit destructor is named, which throws nothing
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string errorPath;  // where a fault found here is ("" when there is none)
  std::string error;      // and why
  std::string syntax;     // the parser's reason for a syntax error
  std::size_t syntaxPosition = 0;

  bool null() override { return Add(nullptr); }
  bool boolean(bool v) override { return Add(v); }
  bool number_integer(number_integer_t v) override { return Add(v); }
  bool number_unsigned(number_unsigned_t v) override { return Add(v); }
  bool number_float(number_float_t v, const string_t&) override { return Add(v); }
  bool string(string_t& v) override { return Add(std::move(v)); }
  bool binary(binary_t& v) override { return Add(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    // `Place` has made the earlier key's slot by now, so in {"a":1,"a":2} the second "a" is found
    // and reported at "/a".
    if (_stack.back()->contains(k)) {
      errorPath = JsonPathJoin(Path(), k);
      error = "duplicate key \"" + k + "\"";
      return false;
    }
    _key = k;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    syntaxPosition = position;
    // The library puts its own prefix before the reason, in one of two forms. A text cut by the
    // first step no longer starts with the bracket, so the second leaves it alone.
    syntax = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..." -> the reason.
    if (const auto at = syntax.find("column "); at != std::string::npos)
      if (const auto colon = syntax.find(": ", at); colon != std::string::npos) syntax = syntax.substr(colon + 2);
    // "[json.exception.out_of_range.406] number overflow parsing '1e999'" -> the reason.
    if (syntax.starts_with("[json.exception."))
      if (const auto close = syntax.find("] "); close != std::string::npos) syntax = syntax.substr(close + 2);
    return false;
  }

 private:
  // Puts a value where the parser stands and returns its address. The pointers in `_stack` stay
  // good because only the innermost open container grows, and its earlier children are closed by
  // then.
  Json* Place(Json&& v) {
    if (_stack.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *_stack.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    Json& slot = top[_key];
    slot = std::move(v);
    return &slot;
  }
  bool Add(Json&& v) {
    Place(std::move(v));
    return true;
  }
  bool Open(Json&& container) {
    // With 200 containers open the next one is refused; the path is that of the container it would
    // sit in.
    if (_stack.size() >= kMaxDepth) {
      errorPath = Path().empty() ? "/" : Path();
      error = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    std::string segment;
    // Must come before `Place`, which adds the element: in an array of two, the new one's index is
    // 2, the size before the push.
    if (!_stack.empty()) segment = _stack.back()->is_array() ? std::to_string(_stack.back()->size()) : _key;
    Json* placed = Place(std::move(container));
    _segments.push_back(_stack.empty() ? "" : JsonPathJoin("", segment));
    _stack.push_back(placed);
    return true;
  }
  bool Close() {
    _stack.pop_back();
    _segments.pop_back();
    return true;
  }
  std::string Path() const {
    std::string p;
    for (const auto& s : _segments) p += s;
    return p;
  }
  std::vector<Json*> _stack;
  std::vector<std::string> _segments;
  std::string _key;
};

}  // namespace

std::string JsonPathJoin(const std::string& path, std::string_view segment) {
  std::string out = path;
  out.push_back('/');
  // Escaping goes character by character, so the '~' written for a '/' is not escaped again:
  // "a/b~c" becomes "/a~1b~0c".
  for (const char c : segment) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out.push_back(c);
  }
  return out;
}

std::string JsonPathJoin(const std::string& path, std::size_t index) { return path + "/" + std::to_string(index); }

const char* JsonKindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "int";
    case Json::value_t::number_float:
      return "float";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "value";
  }
}

bool ParseStrictJson(std::string_view text, const std::string& file, Json& out, DataError& error) {
  StrictBuilder builder;
  // The final `true` makes any further text after the document a fault too. `out` is written only
  // on success.
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (ok) {
    out = std::move(builder.root);
    return true;
  }
  if (!builder.error.empty()) {
    error = {file, builder.errorPath, builder.error};
    return false;
  }
  // The parser counts the characters it read; the fault is at the last of them.
  std::size_t line = 1, column = 0;
  const std::size_t end = std::min(builder.syntaxPosition, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  if (column == 0) column = 1;
  // A syntax error has no JSON path: its position is the first part of the reason.
  error = {file, "",
           "line " + std::to_string(line) + ", column " + std::to_string(column) + ": invalid JSON: " + builder.syntax};
  return false;
}

}  // namespace sky

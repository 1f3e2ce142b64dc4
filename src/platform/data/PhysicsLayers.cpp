/*
 * Keeps a table of 32 layers, some named, and answers which layer has a name and which two can
 * meet. `ParseLayerTable` starts from the standard table, checks each JSON entry against what the
 * table already holds, and returns it only if the whole text was good. `PhysicsLayers` loads such
 * a table once, in its constructor, and stays with the standard one if that fails. `LayerFromName`
 * and `LayerName` ask the current engine's table, or a standard one without an engine.
 */
#include "platform/data/PhysicsLayers.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/data/DataFiles.h"
#include "platform/data/StrictJson.h"

namespace sky {

namespace {

// `Name` returns a reference, so its empty answer needs a string that outlives the call.
const std::string kEmpty;

constexpr std::array<const char*, 6> kStandard = {"Default", "TransparentFX", "Ignore Raycast", nullptr, "Water", "UI"};

// Layer numbers are written as decimal keys ("6"): no sign, no spaces, no leading zeros.
std::optional<int> ParseLayerNumber(std::string_view key) {
  // "0" passes but "06" does not: as a key it differs from "6", so the duplicate key check would
  // let both through.
  if (key.empty() || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  int n = -1;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
  // `from_chars` stops at the first character it cannot use, so "6x" gives 6 with `end` short of
  // the key's end; "32" parses whole and fails the range.
  if (ec != std::errc() || end != key.data() + key.size() || !LayerTable::Valid(n)) return std::nullopt;
  return n;
}

std::string Quote(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

}  // namespace

LayerTable::LayerTable() {
  for (int i = 0; i < static_cast<int>(kStandard.size()); ++i)
    if (kStandard[i]) _names[i] = kStandard[i];
  // All 32 bits of each row are set, the layer's own bit included, so a layer also meets itself.
  _meets.fill(~0u);
}

const char* LayerTable::StandardName(int layer) {
  return layer >= 0 && layer < static_cast<int>(kStandard.size()) ? kStandard[layer] : nullptr;
}

int LayerTable::FromName(std::string_view name) const {
  // Unnamed layers hold empty strings; without this test an empty name would match the first of
  // them, layer 3 in the standard table.
  if (name.empty()) return -1;
  for (int i = 0; i < kCount; ++i)
    if (_names[i] == name) return i;
  return -1;
}

const std::string& LayerTable::Name(int layer) const { return Valid(layer) ? _names[layer] : kEmpty; }

void LayerTable::SetName(int layer, std::string name) {
  if (Valid(layer)) _names[layer] = std::move(name);
}

bool LayerTable::Meet(int a, int b) const { return Valid(a) && Valid(b) && (_meets[a] >> b & 1u); }

void LayerTable::SetMeet(int a, int b, bool meet) {
  if (!Valid(a) || !Valid(b)) return;
  // Both rows change together, which keeps the matrix symmetric: for layers 6 and 8, bit 8 of row
  // 6 and bit 6 of row 8. `Meet` and `MaskOf` read one row and rely on this.
  if (meet) {
    _meets[a] |= 1u << b;
    _meets[b] |= 1u << a;
  } else {
    _meets[a] &= ~(1u << b);
    _meets[b] &= ~(1u << a);
  }
}

std::optional<LayerTable> ParseLayerTable(std::string_view text, const std::string& source, DataError& error) {
  using json = Json;
  auto fail = [&](const std::string& path, const std::string& why) {
    error = {source, path, why};
    return std::nullopt;
  };
  json doc;
  if (!ParseStrictJson(text, source, doc, error)) return std::nullopt;
  if (!doc.is_object()) return fail("", "expected an object with \"layers\" and \"collide\"");

  LayerTable table;
  for (const auto& [key, value] : doc.items())
    if (key != "layers" && key != "collide") return fail("/" + key, "unknown field");

  if (doc.contains("layers")) {
    const json& layers = doc["layers"];
    if (!layers.is_object()) return fail("/layers", "expected an object of layer number to name");
    // Keys come in string order, so "10" precedes "6": if both carry the same name, the fault is
    // reported at "6".
    for (const auto& [key, value] : layers.items()) {
      const std::string path = "/layers/" + key;
      const std::optional<int> n = ParseLayerNumber(key);
      if (!n) return fail(path, "layer number must be 0 to 31");
      if (!value.is_string()) return fail(path, "expected a layer name (string)");
      const std::string name = value.get<std::string>();
      if (name.empty()) return fail(path, "empty layer name");
      const char* standard = LayerTable::StandardName(*n);
      if (standard && name != standard)
        return fail(path, "layer " + key + " is the engine's " + Quote(standard) + " and cannot be renamed");
      // Only 3 is refused here, the one number below 6 without a standard name.
      if (*n < 6 && !standard) return fail(path, "layer " + key + " is reserved by the engine");
      // The table already holds the standard names, so calling layer 7 "Water" fails as a
      // duplicate of 4, while restating 4 finds itself and passes.
      const int other = table.FromName(name);
      if (other >= 0 && other != *n)
        return fail(path, "name " + Quote(name) + " is already layer " + std::to_string(other));
      table.SetName(*n, name);
    }
  }

  if (doc.contains("collide")) {
    const json& pairs = doc["collide"];
    if (!pairs.is_array()) return fail("/collide", "expected a list of [layer, layer] pairs");
    // From here only listed pairs meet, standard layers included. An empty list leaves no layer
    // meeting another, and a layer meets itself only if paired with itself.
    table.SetNoneMeet();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::string path = "/collide/" + std::to_string(i);
      const json& pair = pairs[i];
      if (!pair.is_array() || pair.size() != 2) return fail(path, "expected a pair of layer names");
      int ends[2];
      for (std::size_t k = 0; k < 2; ++k) {
        if (!pair[k].is_string()) return fail(path + "/" + std::to_string(k), "expected a layer name (string)");
        const std::string name = pair[k].get<std::string>();
        ends[k] = table.FromName(name);
        if (ends[k] < 0) return fail(path + "/" + std::to_string(k), "unknown layer " + Quote(name));
      }
      table.SetMeet(ends[0], ends[1], true);
    }
  }
  error = {};
  return table;
}

std::optional<LayerTable> LoadLayerTable(const std::string& path, DataError& error) {
  // A folder or a device in its place is named as such, not read as an empty or endless file.
  std::string text;
  if (!ReadDataFile("", path, text, error)) return std::nullopt;
  return ParseLayerTable(text, path, error);
}

PhysicsLayers::PhysicsLayers(Engine& engine) {
  if (engine.dataDir.empty()) return;
  const std::string path = engine.dataDir + "/physics.json";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;  // no file: the standard table, every layer meeting every layer
  _source = path;
  DataError error;
  if (std::optional<LayerTable> table = LoadLayerTable(path, error)) {
    _table = *table;
  } else {
    _error = error.Format();
    Log::Error(_error);
  }
}

void PhysicsLayers::SetTable(const LayerTable& table) {
  _table = table;
  ++_version;
}

int LayerFromName(std::string_view name) {
  if (Engine* engine = Engine::TryCurrent()) return engine->Get<PhysicsLayers>().Table().FromName(name);
  static const LayerTable standard;
  return standard.FromName(name);
}

std::string LayerName(int layer) {
  if (Engine* engine = Engine::TryCurrent()) return engine->Get<PhysicsLayers>().Table().Name(layer);
  static const LayerTable standard;
  return standard.Name(layer);
}

}  // namespace sky

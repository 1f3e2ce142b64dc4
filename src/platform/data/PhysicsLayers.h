#pragma once
// Physics layers: 32 numbered layers, some of them named, and the symmetric matrix of which layers
// meet. A node's layer number decides which other colliders its colliders can touch at all.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data/DataError.h"
#include "platform/scene/Engine.h"

namespace sky {

/// The layer names and the matrix of which layers meet.
class LayerTable {
 public:
  static constexpr int kCount = 32;

  /// The engine's standard layers (0 "Default", 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water",
  /// 5 "UI"), every layer meeting every layer.
  LayerTable();

  /// The layer called `name`, or -1.
  int FromName(std::string_view name) const;
  /// The name of `layer`; empty for an unnamed or invalid layer.
  const std::string& Name(int layer) const;
  void SetName(int layer, std::string name);

  static constexpr bool Valid(int layer) { return layer >= 0 && layer < kCount; }
  /// Whether colliders on `a` and on `b` can touch; false for invalid layers.
  bool Meet(int a, int b) const;
  void SetMeet(int a, int b, bool meet);
  /// Every layer `layer` meets, as a mask (bit n: layer n).
  std::uint32_t MaskOf(int layer) const { return Valid(layer) ? _meets[layer] : 0u; }
  void SetNoneMeet() { _meets.fill(0u); }

  /// The name of a standard layer, or nullptr (numbers 0 to 5 belong to the engine).
  static const char* StandardName(int layer);

 private:
  std::array<std::string, kCount> _names;
  std::array<std::uint32_t, kCount> _meets{};
};

/// Reads a layer file:
///   { "layers": { "6": "Member", ... }, "collide": [ ["Member", "NotMember"], ... ] }
/// "layers" names layers by number (standard layers may be restated, not renamed); "collide" lists
/// the pairs that meet, and every other pair does not. Without "collide" every layer meets every
/// layer. The text is read by the strict parser. On bad input returns nothing and sets `error`
/// (named `source`, with the JSON path).
std::optional<LayerTable> ParseLayerTable(std::string_view text, const std::string& source, DataError& error);
/// ParseLayerTable on the file at `path`; a missing or unreadable file is an error too.
std::optional<LayerTable> LoadLayerTable(const std::string& path, DataError& error);

/// The layer table of one engine, read from `dataDir`/physics.json on first use. A missing file
/// leaves the standard table; a bad one is logged as an error and leaves the standard table too.
class PhysicsLayers : public Service {
 public:
  explicit PhysicsLayers(Engine& engine);

  const LayerTable& Table() const { return _table; }
  /// Replaces the table; the physics world re-filters every body at its next step.
  void SetTable(const LayerTable& table);
  /// Changes whenever the table is replaced.
  std::uint64_t Version() const { return _version; }
  /// The path that was read, or "" if there was no file.
  const std::string& Source() const { return _source; }
  /// Why the file could not be used (the line that was logged), or "".
  const std::string& LoadError() const { return _error; }

 private:
  LayerTable _table;
  std::uint64_t _version = 1;
  std::string _source;
  std::string _error;
};

/// The layer called `name` in the running engine's table (the standard table without an engine),
/// or -1.
int LayerFromName(std::string_view name);
/// The name of `layer` in the running engine's table, or "".
std::string LayerName(int layer);
/// The mask of one layer: 1 shifted left by its number.
constexpr std::uint32_t LayerMaskOf(int layer) {
  return LayerTable::Valid(layer) ? (1u << static_cast<unsigned>(layer)) : 0u;
}

}  // namespace sky

#pragma once
// Compiles the JSON of one data file (a template or a scene) into a prototype, collecting every
// error it finds rather than stopping at the first. What it needs from outside the file (nested
// templates, layer names, component samples) it asks of a CompileContext, so the compiler knows
// nothing of where templates are kept.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/data/DataError.h"
#include "platform/data/Prototype.h"

namespace sky {

using Json = nlohmann::json;
class LayerTable;
class Component;
struct TypeInfo;

class CompileContext {
 public:
  virtual ~CompileContext() = default;
  /// Whether data/templates/`name`.json exists (`name` already checked safe).
  virtual bool HasTemplate(const std::string& name) const = 0;
  /// The names of the templates being compiled right now, outermost first (a nested template
  /// among them is a cycle).
  virtual const std::vector<std::string>& Compiling() const = 0;
  /// Template `name` compiled for nesting; nullptr if it has errors, which are added to `errors`.
  virtual const Prototype* CompileNested(const std::string& name, std::vector<DataError>& errors) = 0;
  /// The layer table that layer names in the file refer to; nullptr when the layer file itself
  /// is broken (reported on its own), so that names are not judged against the wrong table.
  virtual const LayerTable* Layers() = 0;
  /// Said after an unknown layer name: why the layer table may not hold it ("" when nothing is amiss).
  virtual std::string LayersNote() const { return ""; }
  /// A default-made instance of `type` for subtype checks of references (nullptr if none).
  virtual const Component* Sample(const TypeInfo& type) = 0;
};

/// Compiles a template file; its root is named after the last segment of `name` unless the file
/// names it. `out` is complete only if no error was added.
void CompileTemplateJson(CompileContext& context, const std::string& file, const std::string& name, const Json& json,
                         Prototype& out, std::vector<DataError>& errors);
/// Compiles a scene file ({"nodes": [...]}).
void CompileSceneJson(CompileContext& context, const std::string& file, const Json& json, Prototype& out,
                      std::vector<DataError>& errors);

}  // namespace sky

#pragma once
// Reads templates (data/templates/**.json) and scenes (data/scenes/<Name>.json) strictly and
// compiles them into prototypes (DataCompiler). Templates are compiled once and kept, so spawning
// during play costs no parsing. Every fault is a DataError naming the file and the JSON path.
//
// A node in a file:
//   { "name": "Block", "position": [0, 0, 0], "euler": [0, 90, 0], "scale": [1, 1, 1],
//     "layer": "Member" | 6, "active": true,
//     "components": [ { "type": "PollMover", "enabled": true, "_speedDefault": 12 } ],
//     "children": [ ... ] }
// A node that instantiates another template and overrides what differs:
//   { "template": "parts/pole", "name": "Poll", "position": [0, 2, 0],
//     "components": [ { "type": "Poll", "_speed": 3 } ],      // the k-th Poll of its root, or added
//     "children": [ ... ],                                     // added under its root
//     "overrides": { "Body/Handle": { "position": [0, 1, 0], "components": [ ... ] } } }
// References: {"node": "path"}, {"component": "Type", "node": "path"}, {"template": "name"}, or
// null; paths are '/'-joined node names relative to the file's root ("" is the root itself); in a
// scene ({"nodes": [ ... ]}) the first name is a root's.
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/data/DataChecks.h"
#include "platform/data/DataCompiler.h"
#include "platform/data/DataError.h"
#include "platform/data/DataFiles.h"
#include "platform/data/Prototype.h"
#include "platform/scene/Engine.h"

namespace sky {

class LayerTable;

class TemplateLibrary : public Service, private CompileContext, private DataCheckHost {
 public:
  /// Reads from the engine's data dir (followed if it changes).
  explicit TemplateLibrary(Engine& engine);
  /// Reads from `dataDir` (validation, tools).
  explicit TemplateLibrary(std::string dataDir);
  ~TemplateLibrary() override;

  /// The template `name` ("blocks/rails_slope"), compiled on first use, with every template it
  /// names checked too; nullptr if it or one of those has errors (all of them in `errors`).
  const Prototype* Template(const std::string& name, std::vector<DataError>* errors = nullptr);
  /// Compiles scenes/`name`.json (not kept) and checks every template it names; nullptr on errors.
  std::unique_ptr<Prototype> CompileScene(const std::string& name, std::vector<DataError>& errors);
  /// Compiles a scene file given by its path relative to the data dir (validation).
  std::unique_ptr<Prototype> CompileSceneFile(const std::string& relPath, std::vector<DataError>& errors);

  bool HasTemplate(const std::string& name) const override;
  const std::string& DataDir() const;
  /// Forgets every compiled template (data files changed).
  void Clear();
  /// The deployment configuration the data's checks read (ad-unit ids, links) when the library
  /// has no engine; the engine's own otherwise. Null: the checks that need one are skipped.
  void SetConfig(const DeploymentConfig* config) { _config = config; }

  static std::string TemplateFile(const std::string& name) { return TemplateFileName(name); }
  static std::string SceneFile(const std::string& name) { return "scenes/" + name + ".json"; }

 private:
  struct Entry;
  Entry& Compile(const std::string& name);
  bool CheckUses(const Prototype& proto, std::vector<DataError>& errors);
  void Refresh();
  // What the compiler asks of the library.
  const std::vector<std::string>& Compiling() const override { return _compiling; }
  const Prototype* CompileNested(const std::string& name, std::vector<DataError>& errors) override;
  const LayerTable* Layers() override;
  const Component* Sample(const TypeInfo& type) override;
  std::string LayersNote() const override;
  // What the data's checks ask of the library.
  const Prototype* CompiledTemplate(const std::string& name) override;
  const DeploymentConfig* CheckConfig() const override;

  Engine* _engine = nullptr;
  std::string _dataDir;
  std::map<std::string, std::unique_ptr<Entry>> _entries;
  std::vector<std::string> _compiling;  // the chain of nested templates being compiled
  std::size_t _items = 0;               // what the compiled templates hold in all (DataLimits.h)
  std::unique_ptr<LayerTable> _layers;
  bool _layersRead = false;
  std::map<const TypeInfo*, std::unique_ptr<Component>> _samples;
  const DeploymentConfig* _config = nullptr;
};

}  // namespace sky

#pragma once
// Reads templates (data/templates/**.json) and scenes (data/scenes/<Name>.json) strictly and
// compiles them into prototypes. Templates are compiled once and kept, so spawning during play
// costs no parsing. Every fault is an error "<file>: <json path>: <reason>".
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

#include "platform/data/Prototype.h"
#include "platform/scene/Engine.h"

namespace sky {

class LayerTable;

class TemplateLibrary : public Service {
 public:
  /// Reads from the engine's data dir (followed if it changes).
  explicit TemplateLibrary(Engine& engine);
  /// Reads from `dataDir` (validation, tools).
  explicit TemplateLibrary(std::string dataDir);
  ~TemplateLibrary() override;

  /// The template `name` ("blocks/rails_slope"), compiled on first use, with every template it
  /// names checked too; nullptr if it or one of those has errors (all of them in `errors`).
  const Prototype* Template(const std::string& name, std::vector<std::string>* errors = nullptr);
  /// Compiles scenes/`name`.json (not kept) and checks every template it names; nullptr on errors.
  std::unique_ptr<Prototype> CompileScene(const std::string& name, std::vector<std::string>& errors);
  /// Compiles a scene file given by its path relative to the data dir (validation).
  std::unique_ptr<Prototype> CompileSceneFile(const std::string& relPath, std::vector<std::string>& errors);

  bool HasTemplate(const std::string& name) const;
  const std::string& DataDir() const;
  /// Forgets every compiled template (data files changed).
  void Clear();

  static std::string TemplateFile(const std::string& name) { return "templates/" + name + ".json"; }
  static std::string SceneFile(const std::string& name) { return "scenes/" + name + ".json"; }

 private:
  friend class DataCompiler;
  struct Entry;
  Entry& Compile(const std::string& name);
  bool CheckUses(const Prototype& proto, std::vector<std::string>& errors);
  void Refresh();
  const LayerTable& Layers();
  /// A default-constructed instance of `type`, for subtype checks of references.
  const Component* Sample(const TypeInfo& type);

  Engine* _engine = nullptr;
  std::string _dataDir;
  std::map<std::string, std::unique_ptr<Entry>> _entries;
  std::vector<std::string> _compiling;  // the chain of nested templates being compiled
  std::unique_ptr<LayerTable> _layers;
  std::map<const TypeInfo*, std::unique_ptr<Component>> _samples;
};

}  // namespace sky

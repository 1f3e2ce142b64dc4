/*
 * Compiles template and scene files into `Prototype` trees and keeps the templates, good or
 * failed, in `_entries`. `Compile` reads a template and the ones it instantiates, innermost first;
 * `Template` adds the checks that follow references, once per entry, while `CompileNested` and
 * `CompiledTemplate` return the tree without them. Scenes go through the same stages in
 * `CompileSceneFile`, but the caller owns the result. With an engine, the data dir, layers and
 * config come from it, and `Refresh` empties the cache when that dir changes.
 */
#include "platform/data/TemplateLibrary.h"

#include <algorithm>
#include <set>

#include "platform/data/DataCompiler.h"
#include "platform/data/DataFiles.h"
#include "platform/data/DataLimits.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/data/StrictJson.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

// Goes from Compiling to Compiled or Failed, and `Template` can still turn Compiled into Failed.
// `checkingUses` marks a check under way, `usesChecked` one that is over, whatever its result.
struct TemplateLibrary::Entry {
  enum class State { Compiling, Compiled, Failed };
  State state = State::Compiling;
  bool usesChecked = false;
  bool checkingUses = false;
  Prototype proto;
  std::vector<DataError> errors;
};

namespace {

// Appended piece by piece: GCC 12 takes `"\"" + std::string(s)` for an overlapping copy of an
// impossible size (-Wrestrict).
std::string Quoted(std::string_view s) {
  std::string quoted;
  quoted.reserve(s.size() + 2);
  quoted.append(1, '"').append(s).append(1, '"');
  return quoted;
}

std::string ComponentTypeName(std::type_index type) {
  if (const TypeInfo* info = ComponentRegistry::Global().Find(type)) return info->name;
  return "component";
}

// The templates that nodes of `json` (a template or a scene) instantiate, in the order the
// compiler meets them, each once. The walk keeps its own stack: files can nest deeply.
std::vector<std::string> InstantiatedTemplates(const Json& json) {
  std::vector<std::string> names;
  std::vector<const Json*> todo;
  auto children = [&](const Json& node) {
    const auto c = node.find("children");
    if (c == node.end() || !c->is_array()) return;
    // Pushed in reverse, so the last-in, first-out stack hands the children back in file order.
    for (auto it = c->rbegin(); it != c->rend(); ++it) todo.push_back(&*it);
  };
  if (json.is_object() && json.contains("nodes") && json["nodes"].is_array()) {
    for (auto it = json["nodes"].rbegin(); it != json["nodes"].rend(); ++it) todo.push_back(&*it);
  } else {
    todo.push_back(&json);
  }
  while (!todo.empty()) {
    const Json& node = *todo.back();
    todo.pop_back();
    if (!node.is_object()) continue;
    if (const auto t = node.find("template"); t != node.end() && t->is_string()) {
      const std::string& name = t->get_ref<const std::string&>();
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    if (const auto o = node.find("overrides"); o != node.end() && o->is_object())
      for (const auto& [path, ov] : o->items())
        if (ov.is_object()) children(ov);
    // Pushed last, so the node's own children are walked before those its overrides add.
    children(node);
  }
  return names;
}

}  // namespace

TemplateLibrary::TemplateLibrary(Engine& engine) : _engine(&engine), _dataDir(engine.dataDir) {}
TemplateLibrary::TemplateLibrary(std::string dataDir) : _dataDir(std::move(dataDir)) {}
TemplateLibrary::~TemplateLibrary() = default;

const std::string& TemplateLibrary::DataDir() const { return _dataDir; }

// Prototypes handed out live in `_entries`, so pointers from `Template` end with a change of dir.
// `_samples` stays, since it depends on types and not on files.
void TemplateLibrary::Refresh() {
  if (_engine && _engine->dataDir != _dataDir) {
    Clear();
    _dataDir = _engine->dataDir;
  }
}

void TemplateLibrary::Clear() {
  _entries.clear();
  _items = 0;
  _layers.reset();
  _layersRead = false;
}

bool TemplateLibrary::HasTemplate(const std::string& name) const {
  return IsSafeDataName(name) && DataFileExists(_dataDir, TemplateFile(name));
}

const LayerTable* TemplateLibrary::Layers() {
  if (_engine) return &_engine->Get<PhysicsLayers>().Table();
  if (!_layersRead) {
    // Set before reading, so a bad file is tried once; it leaves `_layers` null and the caller
    // gets nullptr, where an engine would fall back on the standard table. A missing file gives
    // the standard table here too.
    _layersRead = true;
    DataError error;
    std::optional<LayerTable> table = LayerTable();
    if (DataFileExists(_dataDir, "physics.json")) table = LoadLayerTable(_dataDir + "/physics.json", error);
    if (table) _layers = std::make_unique<LayerTable>(*table);
  }
  return _layers.get();
}

std::string TemplateLibrary::LayersNote() const {
  if (DataPathExists(_dataDir, "physics.json")) return "";
  return " (there is no physics.json in the data dir to name the layers)";
}

const Component* TemplateLibrary::Sample(const TypeInfo& type) {
  auto& slot = _samples[&type];
  if (!slot && type.create) slot = type.create();
  return slot.get();
}

const Prototype* TemplateLibrary::CompiledTemplate(const std::string& name) {
  // Compiled, not checked: a check that follows a reference needs the tree, and two templates
  // whose checks follow each other would otherwise wait on each other.
  if (!HasTemplate(name)) return nullptr;
  Entry& e = Compile(name);
  return e.state == Entry::State::Compiled ? &e.proto : nullptr;
}

const DeploymentConfig* TemplateLibrary::CheckConfig() const {
  if (_engine) return &_engine->Config();
  return _config;
}

TemplateLibrary::Entry& TemplateLibrary::Compile(const std::string& name) {
  // An entry is returned in whatever state it has: a failed file is not read again until `Clear`,
  // and one still Compiling comes back as such, so callers must look at the state.
  if (auto it = _entries.find(name); it != _entries.end()) return *it->second;
  // The templates a template instantiates are compiled before it, from a stack of this
  // function's own, so a long chain of files costs memory for the chain, not the call stack; when
  // the compiler then nests one, it is there already.
  struct Frame {
    std::string name;
    Entry* entry;
    Json json;
    std::vector<std::string> nested;
    std::size_t next = 0;
  };
  // The compiler can come back here through `CompileNested` while an outer call is under way; the
  // outer chain is kept, extended for each file and restored at the end.
  const std::vector<std::string> outer = _compiling;
  std::vector<Frame> stack;
  auto open = [&](const std::string& n) {
    // Entered before the file is read: if A instantiates B and B instantiates A, A is already in
    // `_entries` when B's names are walked, so the loop ends.
    Entry& e = *_entries.emplace(n, std::make_unique<Entry>()).first->second;
    const std::string file = TemplateFile(n);
    std::string text;
    DataError error;
    Json json;
    if (!ReadDataFile(_dataDir, file, text, error) || !ParseStrictJson(text, file, json, error)) {
      e.errors.push_back(error);
      e.state = Entry::State::Failed;
      return;
    }
    std::vector<std::string> nested = InstantiatedTemplates(json);
    stack.push_back({n, &e, std::move(json), std::move(nested)});
  };
  open(name);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.nested.size()) {
      const std::string& n = top.nested[top.next++];
      // A name that is no template, a cycle or a chain past the limit is the compiler's to report.
      const bool deepest = outer.size() + stack.size() >= static_cast<std::size_t>(limits::kTemplateNesting);
      // Opening may move the frames, so `top` must not be used after this; the loop fetches it
      // again.
      if (!_entries.count(n) && !deepest && IsSafeDataName(n) && HasTemplate(n)) open(n);
      continue;
    }
    // Each nested name has been tried by now. The compiler is given the chain from the outermost
    // file down to this one.
    _compiling = outer;
    for (const Frame& f : stack) _compiling.push_back(f.name);
    Entry& e = *top.entry;
    const std::string file = TemplateFile(top.name);
    CompileTemplateJson(*this, file, top.name, top.json, e.proto, e.errors);
    // The total counts only templates that compiled: with a limit of 1000 and 900 used, one of 150
    // fails and leaves 900, and a later one of 100 still fits.
    if (e.errors.empty() && _items + e.proto.items > limits::kLibraryItems)
      e.errors.push_back({file, "",
                          "the templates of the data dir expand to more than " + std::to_string(limits::kLibraryItems) +
                              " nodes, components and values in all"});
    e.state = e.errors.empty() ? Entry::State::Compiled : Entry::State::Failed;
    if (e.errors.empty())
      _items += e.proto.items;
    else
      e.proto = Prototype{};
    stack.pop_back();
  }
  _compiling = outer;
  return *_entries.at(name);
}

const Prototype* TemplateLibrary::CompileNested(const std::string& name, std::vector<DataError>& errors) {
  Entry& e = Compile(name);
  if (e.state == Entry::State::Compiled) return &e.proto;
  errors.insert(errors.end(), e.errors.begin(), e.errors.end());
  return nullptr;
}

bool TemplateLibrary::CheckUses(const Prototype& proto, std::vector<DataError>& errors) {
  bool ok = true;
  std::set<std::pair<std::string, const FieldType*>> done;
  for (const TemplateUse& use : proto.templateUses) {
    // Keyed by name and type: ten uses of one template as the same type are checked once and
    // reported at the first, but another expected type is checked anew.
    if (!done.insert({use.name, use.type}).second) continue;
    std::vector<DataError> sub;
    // Goes through `Template`, so the target's own references are checked too. One whose check is
    // under way is returned as it is, which ends the recursion between two templates that name
    // each other.
    const Prototype* target = Template(use.name, &sub);
    if (!target) {
      for (DataError& e : sub) AddUnique(errors, std::move(e));
      errors.push_back({use.file, use.path, "template " + Quoted(use.name) + " has errors"});
      ok = false;
      continue;
    }
    if (!use.type || use.type->componentType == std::type_index(typeid(void))) continue;
    const ProtoNode& root = target->nodes[target->roots.front()];
    const bool found = std::any_of(root.components.begin(), root.components.end(), [&](const ProtoComponent& c) {
      // Equal type ids miss derived classes, so a sample instance is put to `accepts` next.
      if (c.type->type == use.type->componentType) return true;
      const Component* sample = Sample(*c.type);
      return use.type->accepts && sample && use.type->accepts(*sample);
    });
    if (!found) {
      errors.push_back(
          {use.file, use.path,
           "template " + Quoted(use.name) + " has no " + ComponentTypeName(use.type->componentType) + " on its root"});
      ok = false;
    }
  }
  return ok;
}

const Prototype* TemplateLibrary::Template(const std::string& name, std::vector<DataError>* errors) {
  Refresh();
  if (!IsSafeDataName(name)) {
    if (errors) errors->push_back({"", "", "invalid template name " + Quoted(name)});
    return nullptr;
  }
  Entry& e = Compile(name);
  if (e.state == Entry::State::Compiled && !e.usesChecked && !e.checkingUses) {
    // Templates named by references are checked once the tree is whole, outside the chain of
    // nested templates, so two templates that name each other are no cycle.
    e.checkingUses = true;
    std::vector<DataError> useErrors;
    bool ok = CheckUses(e.proto, useErrors);
    if (ok) {
      RunDataChecks(e.proto, *this, useErrors);
      ok = useErrors.empty();
    }
    e.checkingUses = false;
    // Set on failure too, so the outcome is kept and later calls get the stored errors.
    e.usesChecked = true;
    if (!ok) {
      // Unlike a failed compile, this keeps `proto`, so a tree that `CompiledTemplate` gave out
      // during the checks is still there.
      e.state = Entry::State::Failed;
      e.errors = std::move(useErrors);
    }
  }
  if (e.state != Entry::State::Compiled) {
    if (errors) errors->insert(errors->end(), e.errors.begin(), e.errors.end());
    return nullptr;
  }
  return &e.proto;
}

std::unique_ptr<Prototype> TemplateLibrary::CompileSceneFile(const std::string& relPath,
                                                             std::vector<DataError>& errors) {
  Refresh();
  auto proto = std::make_unique<Prototype>();
  std::string text;
  DataError error;
  Json json;
  // The caller's list may hold errors already, so success means that it did not grow: 2 before and
  // 2 after is a good scene.
  const std::size_t before = errors.size();
  if (!ReadDataFile(_dataDir, relPath, text, error) || !ParseStrictJson(text, relPath, json, error)) {
    errors.push_back(error);
    return nullptr;
  }
  CompileSceneJson(*this, relPath, json, *proto, errors);
  // The result can be dropped, since `CheckUses` adds an error whenever it returns false. Each
  // stage runs only if the ones before it added none.
  if (errors.size() == before) CheckUses(*proto, errors);
  if (errors.size() == before) RunDataChecks(*proto, *this, errors);
  if (errors.size() != before) return nullptr;
  return proto;
}

std::unique_ptr<Prototype> TemplateLibrary::CompileScene(const std::string& name, std::vector<DataError>& errors) {
  // Template names may contain '/' for subfolders; scene names may not.
  if (!IsSafeDataName(name) || name.find('/') != std::string::npos) {
    errors.push_back({"", "", "invalid scene name " + Quoted(name)});
    return nullptr;
  }
  return CompileSceneFile(SceneFile(name), errors);
}

}  // namespace sky

#include "platform/data/TemplateLibrary.h"

#include <algorithm>
#include <set>

#include "platform/data/DataCompiler.h"
#include "platform/data/DataFiles.h"
#include "platform/data/StrictJson.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {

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

}  // namespace

TemplateLibrary::TemplateLibrary(Engine& engine) : _engine(&engine), _dataDir(engine.dataDir) {}
TemplateLibrary::TemplateLibrary(std::string dataDir) : _dataDir(std::move(dataDir)) {}
TemplateLibrary::~TemplateLibrary() = default;

const std::string& TemplateLibrary::DataDir() const { return _dataDir; }

void TemplateLibrary::Refresh() {
  if (_engine && _engine->dataDir != _dataDir) {
    Clear();
    _dataDir = _engine->dataDir;
  }
}

void TemplateLibrary::Clear() {
  _entries.clear();
  _layers.reset();
  _layersRead = false;
}

bool TemplateLibrary::HasTemplate(const std::string& name) const {
  return IsSafeDataName(name) && DataFileExists(_dataDir, TemplateFile(name));
}

const LayerTable* TemplateLibrary::Layers() {
  if (_engine) return &_engine->Get<PhysicsLayers>().Table();
  if (!_layersRead) {
    _layersRead = true;
    DataError error;
    std::optional<LayerTable> table = LayerTable();
    if (DataFileExists(_dataDir, "physics.json")) table = LoadLayerTable(_dataDir + "/physics.json", error);
    if (table) _layers = std::make_unique<LayerTable>(*table);
  }
  return _layers.get();
}

const Component* TemplateLibrary::Sample(const TypeInfo& type) {
  auto& slot = _samples[&type];
  if (!slot && type.create) slot = type.create();
  return slot.get();
}

TemplateLibrary::Entry& TemplateLibrary::Compile(const std::string& name) {
  if (auto it = _entries.find(name); it != _entries.end()) return *it->second;
  Entry& e = *_entries.emplace(name, std::make_unique<Entry>()).first->second;
  const std::string file = TemplateFile(name);
  std::string text;
  DataError error;
  Json json;
  if (!ReadDataFile(_dataDir, file, text, error) || !ParseStrictJson(text, file, json, error)) {
    e.errors.push_back(error);
  } else {
    _compiling.push_back(name);
    CompileTemplateJson(*this, file, name, json, e.proto, e.errors);
    _compiling.pop_back();
  }
  e.state = e.errors.empty() ? Entry::State::Compiled : Entry::State::Failed;
  if (!e.errors.empty()) e.proto = Prototype{};
  return e;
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
    if (!done.insert({use.name, use.type}).second) continue;
    std::vector<DataError> sub;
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
    const bool ok = CheckUses(e.proto, useErrors);
    e.checkingUses = false;
    e.usesChecked = true;
    if (!ok) {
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
  const std::size_t before = errors.size();
  if (!ReadDataFile(_dataDir, relPath, text, error) || !ParseStrictJson(text, relPath, json, error)) {
    errors.push_back(error);
    return nullptr;
  }
  CompileSceneJson(*this, relPath, json, *proto, errors);
  if (errors.size() == before) CheckUses(*proto, errors);
  if (errors.size() != before) return nullptr;
  return proto;
}

std::unique_ptr<Prototype> TemplateLibrary::CompileScene(const std::string& name, std::vector<DataError>& errors) {
  if (!IsSafeDataName(name) || name.find('/') != std::string::npos) {
    errors.push_back({"", "", "invalid scene name " + Quoted(name)});
    return nullptr;
  }
  return CompileSceneFile(SceneFile(name), errors);
}

}  // namespace sky

/*
 * Stores a single TypeInfo for each C++ type: _byType owns it and _byName points to it.
 */
#include "platform/scene/ComponentRegistry.h"

namespace sky {

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

TypeInfo& ComponentRegistry::Entry(std::type_index type, std::string name) {
  auto it = _byType.find(type);
  // The first registration wins: a later one for the same type gets the existing entry, and its
  // name is ignored.
  if (it != _byType.end()) return *it->second;
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->type = type;
  TypeInfo& ref = *info;
  _byName[ref.name] = &ref;
  // Moves only the owning pointer, so ref and the pointer in _byName stay valid.
  _byType.emplace(type, std::move(info));
  return ref;
}

const TypeInfo* ComponentRegistry::Find(std::string_view name) const {
  auto it = _byName.find(name);
  return it == _byName.end() ? nullptr : it->second;
}

TypeInfo* ComponentRegistry::Find(std::type_index type) {
  auto it = _byType.find(type);
  return it == _byType.end() ? nullptr : it->second.get();
}

const TypeInfo* ComponentRegistry::Find(std::type_index type) const {
  auto it = _byType.find(type);
  return it == _byType.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> ComponentRegistry::All() const {
  std::vector<const TypeInfo*> out;
  // Comes out in name order, as _byName is a sorted map.
  for (const auto& [name, info] : _byName) out.push_back(info);
  return out;
}

}  // namespace sky

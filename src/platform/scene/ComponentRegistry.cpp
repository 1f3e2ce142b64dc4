/*
 * Stores one entry per component type and finds it by type or by name. The type map owns the
 * entries; the name map only points at them, so registration fills both together.
 */
#include "platform/scene/ComponentRegistry.h"

namespace sky {

namespace detail {
// Beside the registry whose Field() asserts it: the rules a field declares fit its type.
bool RulesFit(const FieldType& type, const FieldRules& rules) {
  // For a list, the reference and range rules apply to its elements, while minItems applies to the
  // list itself: a range fits a list of Int, but minItems of 1 on a plain Int fails.
  const FieldType& t = type.kind == FieldKind::List ? *type.element : type;
  const bool reference =
      t.kind == FieldKind::NodeRef || t.kind == FieldKind::ComponentRef || t.kind == FieldKind::TemplateRef;
  if (rules.required && !reference) return false;
  if (rules.HasRange() && t.kind != FieldKind::Int && t.kind != FieldKind::Float) return false;
  if (rules.minItems > 0 && type.kind != FieldKind::List) return false;
  return !(rules.min > rules.max);
}
}  // namespace detail

ComponentRegistry& ComponentRegistry::Global() {
  static ComponentRegistry registry;
  return registry;
}

TypeInfo& ComponentRegistry::Entry(std::type_index type, std::string name) {
  auto it = _byType.find(type);
  // A type registered again keeps its first name; the new one is ignored.
  if (it != _byType.end()) return *it->second;
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->type = type;
  // Taken before the move below empties `info`; the entry itself stays put on the heap.
  TypeInfo& ref = *info;
  _byName[ref.name] = &ref;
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
  // The map's order makes the result sorted by name.
  for (const auto& [name, info] : _byName) out.push_back(info);
  return out;
}

}  // namespace sky

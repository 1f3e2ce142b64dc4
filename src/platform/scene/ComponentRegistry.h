#pragma once
// Component types by name: how to create one and which of its operations can be called by name
// (delayed calls, button bindings). Filled once at start-up, read-only afterwards.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/scene/Component.h"

namespace sky {

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::map<std::string, std::function<void(Component&)>, std::less<>> operations;

  /// The operation called `op`, or nullptr.
  const std::function<void(Component&)>* Operation(std::string_view op) const {
    auto it = operations.find(op);
    return it == operations.end() ? nullptr : &it->second;
  }
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  /// Registers T under `name` (idempotent); returns its entry so operations can be added.
  template <class T>
  TypeInfo& Register(std::string name) {
    TypeInfo& info = Entry(std::type_index(typeid(T)), std::move(name));
    if constexpr (std::is_default_constructible_v<T>)
      if (!info.create) info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    return info;
  }
  /// Adds an operation of T that can be called by name.
  template <class T>
  void AddOperation(std::string_view op, void (T::*fn)()) {
    TypeInfo* info = Find(std::type_index(typeid(T)));
    if (info) info->operations[std::string(op)] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
  }

  const TypeInfo* Find(std::string_view name) const;
  TypeInfo* Find(std::type_index type);
  const TypeInfo* Find(std::type_index type) const;
  std::vector<const TypeInfo*> All() const;

 private:
  TypeInfo& Entry(std::type_index type, std::string name);
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> _byType;
  std::map<std::string, TypeInfo*, std::less<>> _byName;
};

}  // namespace sky

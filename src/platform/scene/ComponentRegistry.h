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
#include "platform/scene/Reflection.h"

namespace sky {

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::map<std::string, std::function<void(Component&)>, std::less<>> operations;
  /// Fields the data files may set, in declaration order.
  std::vector<FieldInfo> fields;
  /// The component as a pointer to its exact type, as FieldInfo::member expects.
  std::function<void*(Component&)> self;
  /// Checks of the component's data as a whole (see DataView).
  std::vector<DataCheck> checks;

  const FieldInfo* FindField(std::string_view field) const {
    for (const auto& f : fields)
      if (f.name == field) return &f;
    return nullptr;
  }

  /// The operation called `op`, or nullptr.
  const std::function<void(Component&)>* Operation(std::string_view op) const {
    auto it = operations.find(op);
    return it == operations.end() ? nullptr : &it->second;
  }
};

/// What a component's static Describe receives.
template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : _info(info) {}
  /// A field the data files may set, with what they must meet (Range, Required).
  template <class M>
  TypeBuilder& Field(std::string name, M T::*member, FieldRules rules = {}) {
    assert(detail::RulesFit(FieldTypeOf<M>(), rules) && "Range() needs a number, Required() a reference");
    _info.fields.push_back({std::move(name), &FieldTypeOf<M>(),
                            [member](void* o) -> void* { return &(static_cast<T*>(o)->*member); }, rules});
    return *this;
  }
  /// A check of the component's data as a whole, run wherever its data loads.
  TypeBuilder& Check(DataCheck check) {
    _info.checks.push_back(std::move(check));
    return *this;
  }
  /// An operation callable by name (delayed calls, buttons bound in data).
  TypeBuilder& Operation(std::string name, void (T::*fn)()) {
    _info.operations[std::move(name)] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
    return *this;
  }
  TypeInfo& Info() { return _info; }

 private:
  TypeInfo& _info;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  /// Registers T under `name` (idempotent); returns its entry so operations can be added.
  template <class T>
  TypeInfo& Register(std::string name) {
    TypeInfo& info = Entry(std::type_index(typeid(T)), std::move(name));
    if constexpr (std::is_default_constructible_v<T>)
      if (!info.create)
        info.create = [] {
          auto made = std::make_unique<T>();
          Component::NoteSteps(*made);
          return std::unique_ptr<Component>(std::move(made));
        };
    info.self = [](Component& c) -> void* { return static_cast<T*>(&c); };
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

namespace detail {
template <class T, class = void>
struct HasDescribe : std::false_type {};
template <class T>
struct HasDescribe<T, std::void_t<decltype(T::Describe(std::declval<TypeBuilder<T>&>()))>> : std::true_type {};
}  // namespace detail

/// Registers T under `name` and lets it describe its fields and operations (idempotent).
template <class T>
TypeInfo& RegisterComponent(std::string name) {
  TypeInfo& info = ComponentRegistry::Global().Register<T>(std::move(name));
  if constexpr (detail::HasDescribe<T>::value) {
    if (info.fields.empty() && info.operations.empty() && info.checks.empty()) {
      TypeBuilder<T> builder(info);
      T::Describe(builder);
    }
  }
  return info;
}

}  // namespace sky

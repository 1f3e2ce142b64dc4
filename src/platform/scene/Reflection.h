#pragma once
// Component reflection: which fields of a component (or of a plain record) the data files set,
// and of which type. Components describe themselves once:
//
//   void PollMover::Describe(TypeBuilder<PollMover>& t) {
//     t.Field("_speedDefault", &PollMover::_speedDefault, Range(0, 100))
//      .Field("_group", &PollMover::_group, Required())
//      .Operation("Stop", &PollMover::Stop);
//   }
//   RegisterComponent<PollMover>("PollMover");   // at start-up (app/GameRegistry.cpp)
//
// Field member types: bool, int, float, std::string, Vec3, Color, enums registered with
// RegisterEnum, Ref<Node>, Ref<T> for a component type T, TemplateRef (or TemplateOf<T>, whose
// template must carry a T on its root), std::vector of any of these, and records (structs with
// `static void Describe(RecordBuilder<R>&)`).
//
// Rules say what a data file must meet beyond the type: Range(min, max) bounds a number (each
// number of a list of them), Required() a reference that must be given and not null, MinItems(n)
// a list that must hold at least n items. A type's checks (TypeBuilder::Check,
// RecordBuilder::Check) say what one field cannot say alone: `_minX` not above `_maxX`, an id that
// must name something the deployment has. The loader and `validate` refuse a file that breaks
// any of them, so the code can rely on them.
#include <cassert>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace sky {

class Node;
class Component;
struct TypeInfo;
struct DeploymentConfig;

/// A reference to a template by its name under data/templates ("blocks/rails_slope").
struct TemplateRef {
  std::string name;
  bool Empty() const { return name.empty(); }
  bool operator==(const TemplateRef&) const = default;
};

/// A template reference whose template must carry a T on its root (checked when data loads).
template <class T>
struct TemplateOf : TemplateRef {};

enum class FieldKind { Bool, Int, Float, String, Vec3, Color, Enum, NodeRef, ComponentRef, TemplateRef, List, Record };

struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, int>> values;
  const std::string* NameOf(int v) const {
    for (const auto& [n, x] : values)
      if (x == v) return &n;
    return nullptr;
  }
  const int* ValueOf(std::string_view n) const {
    for (const auto& [name, x] : values)
      if (name == n) return &x;
    return nullptr;
  }
};

struct RecordInfo;

/// The type of a field, with type-erased access to its value. `value` pointers point at the
/// member itself (bool*, int*, float*, std::string*, Vec3*, Color*, Ref<Node>*, TemplateRef*; a
/// TemplateOf<T> is used through its TemplateRef base, which it adds nothing to).
struct FieldType {
  FieldKind kind = FieldKind::Int;
  std::string typeName;  // for messages: "float", "Ref<PollMover>", "list of RailsObject"...
  // Enum: stored as int-sized values.
  const EnumInfo* enumInfo = nullptr;
  std::function<int(const void*)> getEnum;
  std::function<void(void*, int)> setEnum;
  // ComponentRef; TemplateRef of a TemplateOf<T> (the type its root must carry).
  std::type_index componentType = typeid(void);
  std::function<Component*(const void*)> getComponent;        // live target or nullptr
  std::function<const Component*(const void*)> rawComponent;  // target even if destroyed
  std::function<void(void*, Component*)> setComponent;        // nullptr clears; wrong type is refused
  std::function<bool(const Component&)> accepts;
  // List.
  const FieldType* element = nullptr;
  std::function<std::size_t(const void*)> size;
  std::function<void*(void*, std::size_t)> at;
  std::function<void(void*, std::size_t)> resize;
  // Record.
  const RecordInfo* record = nullptr;
};

/// What the data must meet for one field.
struct FieldRules {
  /// A node, component or template reference that the data must give, and not as null.
  bool required = false;
  /// Inclusive bounds of a number: an int or float field, or each number of a list of them.
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  /// Fewest items a list must hold (also when the data leaves it out).
  std::size_t minItems = 0;

  bool HasRange() const {
    return min > -std::numeric_limits<double>::infinity() || max < std::numeric_limits<double>::infinity();
  }
};

/// A reference the data must set.
inline FieldRules Required() {
  FieldRules r;
  r.required = true;
  return r;
}
/// A list of at least `n` items.
inline FieldRules MinItems(std::size_t n) {
  FieldRules r;
  r.minItems = n;
  return r;
}
/// A number from `min` to `max`, both included.
inline FieldRules Range(double min, double max) {
  FieldRules r;
  r.min = min;
  r.max = max;
  return r;
}

struct FieldInfo {
  std::string name;
  const FieldType* type = nullptr;
  /// The member inside `object`, which is the exact owner type (see TypeInfo::self).
  std::function<void*(void* object)> member;
  FieldRules rules;
};

namespace detail {
/// Whether `rules` fit a field of `type` (a programmer error otherwise, caught at registration).
bool RulesFit(const FieldType& type, const FieldRules& rules);
}  // namespace detail

/// A component or record as a data file gives it, for the checks of its type: each field as the
/// file (or a template it instantiates) sets it, otherwise the type's default. Fields are named
/// as the type describes them; naming one it lacks is a programmer error.
class DataView {
 public:
  virtual ~DataView() = default;
  /// An int, float or enum field (an enum as its value).
  virtual double Number(std::string_view field) const = 0;
  virtual Vec3 Vector(std::string_view field) const = 0;
  virtual bool Flag(std::string_view field) const = 0;
  /// A string field, or the name a template reference gives ("" for none).
  virtual std::string Text(std::string_view field) const = 0;
  /// A list of strings.
  virtual std::vector<std::string> Texts(std::string_view field) const = 0;
  /// Whether a reference (node, component or template) names nothing.
  virtual bool IsNull(std::string_view field) const = 0;
  /// The items of a list.
  virtual std::size_t Count(std::string_view field) const = 0;
  /// A record field, or item `index` of a list of records.
  virtual std::unique_ptr<DataView> Record(std::string_view field, std::size_t index = kNoIndex) const = 0;
  /// The component a component reference names; nullptr when it names none.
  virtual std::unique_ptr<DataView> Target(std::string_view field) const = 0;
  /// The component of type `type` on the root of the template a template reference names;
  /// nullptr when there is none, or when that template does not load (reported on its own).
  virtual std::unique_ptr<DataView> TemplateRoot(std::string_view field, std::string_view type) const = 0;
  /// The deployment configuration the data is checked against; nullptr when there is none.
  virtual const DeploymentConfig* Config() const = 0;
  /// Refuses the data, at `at` below this view ("_minX", "Events/0/_Block"; "" for all of it).
  virtual void Refuse(std::string_view at, std::string reason) const = 0;

  static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
};

/// A check of one type's data as a whole; it calls Refuse for each fault it finds.
using DataCheck = std::function<void(const DataView&)>;

/// The two ends of a range, `low` no higher than `high` (below it when `strict`).
DataCheck NotAbove(std::string low, std::string high, bool strict = false);
/// A number as data errors show it ("0.5", "-3", "1e+06").
std::string ShownNumber(double d);

struct RecordInfo {
  std::string name;
  std::vector<FieldInfo> fields;
  std::vector<DataCheck> checks;
};

template <class T>
const FieldType& FieldTypeOf();

// Enums registered by name.
template <class E>
struct EnumRegistry {
  static inline EnumInfo info;
  static inline bool registered = false;
};
template <class E>
void RegisterEnum(const std::string& name, const std::vector<std::pair<std::string, E>>& values) {
  static_assert(std::is_enum_v<E>);
  auto& info = EnumRegistry<E>::info;
  info.name = name;
  info.values.clear();
  for (auto& [n, v] : values) info.values.emplace_back(n, static_cast<int>(v));
  EnumRegistry<E>::registered = true;
}

template <class R>
class RecordBuilder {
 public:
  explicit RecordBuilder(RecordInfo& info) : _info(info) {}
  template <class M>
  RecordBuilder& Field(std::string name, M R::*member, FieldRules rules = {}) {
    assert(detail::RulesFit(FieldTypeOf<M>(), rules) && "Range() needs a number, Required() a reference");
    _info.fields.push_back({std::move(name), &FieldTypeOf<M>(),
                            [member](void* o) -> void* { return &(static_cast<R*>(o)->*member); }, rules});
    return *this;
  }
  /// A check of the record as a whole, run on every value a data file gives it.
  RecordBuilder& Check(DataCheck check) {
    _info.checks.push_back(std::move(check));
    return *this;
  }

 private:
  RecordInfo& _info;
};

template <class R>
const RecordInfo& RecordOf() {
  static const RecordInfo info = [] {
    RecordInfo i;
    i.name = typeid(R).name();
    RecordBuilder<R> b(i);
    R::Describe(b);
    return i;
  }();
  return info;
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsTemplateOf : std::false_type {};
template <class T>
struct IsTemplateOf<TemplateOf<T>> : std::true_type {
  using Target = T;
};
template <class T, class = void>
struct HasRecordDescribe : std::false_type {};
template <class T>
struct HasRecordDescribe<T, std::void_t<decltype(T::Describe(std::declval<RecordBuilder<T>&>()))>> : std::true_type {};

template <class T>
FieldType MakeFieldType();

// Ref<Component> accepts any component (and the cast of a reference is never null).
template <class Target, class C>
bool IsA(const C& c) {
  if constexpr (std::is_base_of_v<Target, C>)
    return true;
  else
    return dynamic_cast<const Target*>(&c) != nullptr;
}
}  // namespace detail

template <class T>
const FieldType& FieldTypeOf() {
  static const FieldType type = detail::MakeFieldType<T>();
  return type;
}

namespace detail {
template <class T>
FieldType MakeFieldType() {
  FieldType t;
  if constexpr (std::is_same_v<T, bool>) {
    t.kind = FieldKind::Bool, t.typeName = "bool";
  } else if constexpr (std::is_same_v<T, int>) {
    t.kind = FieldKind::Int, t.typeName = "int";
  } else if constexpr (std::is_same_v<T, float>) {
    t.kind = FieldKind::Float, t.typeName = "float";
  } else if constexpr (std::is_same_v<T, std::string>) {
    t.kind = FieldKind::String, t.typeName = "string";
  } else if constexpr (std::is_same_v<T, Vec3>) {
    t.kind = FieldKind::Vec3, t.typeName = "3-vector";
  } else if constexpr (std::is_same_v<T, Color>) {
    t.kind = FieldKind::Color, t.typeName = "colour";
  } else if constexpr (std::is_same_v<T, TemplateRef>) {
    t.kind = FieldKind::TemplateRef, t.typeName = "template";
  } else if constexpr (IsTemplateOf<T>::value) {
    using Target = typename IsTemplateOf<T>::Target;
    static_assert(std::is_base_of_v<Component, Target>, "TemplateOf<T> needs a component type");
    t.kind = FieldKind::TemplateRef, t.typeName = "template";
    t.componentType = typeid(Target);
    t.accepts = [](const Component& c) { return IsA<Target>(c); };
  } else if constexpr (std::is_enum_v<T>) {
    t.kind = FieldKind::Enum;
    t.enumInfo = &EnumRegistry<T>::info;
    t.typeName = "enum";
    t.getEnum = [](const void* v) { return static_cast<int>(*static_cast<const T*>(v)); };
    t.setEnum = [](void* v, int x) { *static_cast<T*>(v) = static_cast<T>(x); };
  } else if constexpr (IsRef<T>::value) {
    using Target = typename IsRef<T>::Target;
    if constexpr (std::is_same_v<Target, Node>) {
      t.kind = FieldKind::NodeRef, t.typeName = "node";
    } else {
      static_assert(std::is_base_of_v<Component, Target>, "Ref fields must point to a Node or a Component");
      t.kind = FieldKind::ComponentRef;
      t.typeName = "component";
      t.componentType = typeid(Target);
      t.getComponent = [](const void* v) -> Component* { return static_cast<const T*>(v)->Get(); };
      t.rawComponent = [](const void* v) -> const Component* { return static_cast<const T*>(v)->Raw(); };
      t.accepts = [](const Component& c) { return IsA<Target>(c); };
      t.setComponent = [](void* v, Component* c) { *static_cast<T*>(v) = c ? T(dynamic_cast<Target*>(c)) : T(); };
    }
  } else if constexpr (IsVector<T>::value) {
    using E = typename IsVector<T>::Element;
    t.kind = FieldKind::List;
    t.element = &FieldTypeOf<E>();
    t.typeName = "list of " + t.element->typeName;
    t.size = [](const void* v) { return static_cast<const T*>(v)->size(); };
    t.at = [](void* v, std::size_t i) -> void* { return &(*static_cast<T*>(v))[i]; };
    t.resize = [](void* v, std::size_t n) { static_cast<T*>(v)->resize(n); };
  } else if constexpr (HasRecordDescribe<T>::value) {
    t.kind = FieldKind::Record;
    t.record = &RecordOf<T>();
    t.typeName = "record";
  } else {
    static_assert(sizeof(T) == 0, "unsupported field type");
  }
  return t;
}
}  // namespace detail

}  // namespace sky

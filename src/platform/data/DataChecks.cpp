/*
 * Runs the checks that component and record types carry against the values of one prototype.
 * RunDataChecks wraps each component that needs it in a ProtoView, which answers from the written
 * data or, for a field left out, from a freshly created instance. CheckRecords then descends
 * through the written records and runs their checks through child views. The views share one Run,
 * so refusals from any depth land in the caller's error list.
 */
#include "platform/data/DataChecks.h"

#include <cassert>
#include <memory>
#include <set>

#include "platform/data/StrictJson.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {
namespace {

// Whether a value of `type` could hold a record that has checks.
bool HoldsCheckedRecords(const FieldType& type, std::set<const RecordInfo*>& seen) {
  // A list counts as its element type, one level deep.
  const FieldType& t = type.kind == FieldKind::List ? *type.element : type;
  // `seen` stops endless recursion on records that contain themselves. Returning false for a
  // record met before loses nothing: had it led to checks, the search would already have ended
  // with true.
  if (t.kind != FieldKind::Record || !seen.insert(t.record).second) return false;
  if (!t.record->checks.empty()) return true;
  for (const FieldInfo& f : t.record->fields)
    if (HoldsCheckedRecords(*f.type, seen)) return true;
  return false;
}

// Lets RunDataChecks avoid creating an instance for a component with nothing to check.
bool NeedsChecks(const TypeInfo& type) {
  if (!type.checks.empty()) return true;
  std::set<const RecordInfo*> seen;
  for (const FieldInfo& f : type.fields)
    if (HoldsCheckedRecords(*f.type, seen)) return true;
  return false;
}

// An empty `at` means the value itself: ("/a", "x") gives /a/x, ("/a", "") gives /a, and two empty
// strings give "/".
std::string Below(const std::string& path, std::string_view at) {
  if (at.empty()) return path.empty() ? "/" : path;
  return path + "/" + std::string(at);
}

// Holds references only, so views must not outlive the RunDataChecks call that made it.
struct Run {
  DataCheckHost& host;
  std::vector<DataError>& errors;
};

// Reads the defaults from a fresh instance of the component the view belongs to (`scratch`):
// `locate` finds this view's object in such an instance, so an item of a list of records can be
// made afresh in one of its own.
class ProtoView final : public DataView {
 public:
  using Locate = std::function<void*(Component&)>;

  ProtoView(Run& run, const Prototype& proto, const TypeInfo& root, const std::vector<FieldInfo>& infos,
            const std::vector<ProtoField>* values, std::shared_ptr<Component> scratch, Locate locate, std::string file,
            std::string path)
      : _run(run),
        _proto(proto),
        _root(root),
        _infos(infos),
        _values(values),
        _scratch(std::move(scratch)),
        _locate(std::move(locate)),
        _defaults(_locate(*_scratch)),
        _file(std::move(file)),
        _path(std::move(path)) {}

  // Null for a type that cannot be created or located; callers treat that as no view. Errors carry
  // the component's own file when it has one, else the prototype's.
  static std::unique_ptr<ProtoView> Of(Run& run, const Prototype& proto, const ProtoComponent& c) {
    const TypeInfo& type = *c.type;
    if (!type.create || !type.self) return nullptr;
    std::shared_ptr<Component> scratch = type.create();
    return std::make_unique<ProtoView>(run, proto, type, type.fields, &c.fields, std::move(scratch), type.self,
                                       c.file.empty() ? proto.file : c.file, c.path);
  }

  double Number(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return 0;
    const FieldKind kind = info->type->kind;
    // A written int or enum is read from the same member; only a float has its own.
    if (v) return kind == FieldKind::Float ? v->f : v->i;
    void* d = Default(*info);
    if (kind == FieldKind::Float) return *static_cast<float*>(d);
    if (kind == FieldKind::Int) return *static_cast<int*>(d);
    if (kind == FieldKind::Enum) return info->type->getEnum(d);
    assert(false && "Number() needs an int, float or enum field");
    return 0;
  }
  Vec3 Vector(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return Vec3(0);
    assert(info->type->kind == FieldKind::Vec3);
    return v ? v->v : *static_cast<Vec3*>(Default(*info));
  }
  bool Flag(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return false;
    assert(info->type->kind == FieldKind::Bool);
    return v ? v->b : *static_cast<bool*>(Default(*info));
  }
  std::string Text(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return {};
    if (v) return v->s;
    // A template reference reads as its name, so TemplateRoot can use Text for both written and
    // default references.
    if (info->type->kind == FieldKind::TemplateRef) return static_cast<TemplateRef*>(Default(*info))->name;
    assert(info->type->kind == FieldKind::String);
    return *static_cast<std::string*>(Default(*info));
  }
  std::vector<std::string> Texts(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return {};
    assert(info->type->kind == FieldKind::List && info->type->element->kind == FieldKind::String);
    if (!v) return *static_cast<std::vector<std::string>*>(Default(*info));
    std::vector<std::string> out;
    for (const ProtoValue& item : v->items) out.push_back(item.s);
    return out;
  }
  bool IsNull(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return true;
    const FieldKind kind = info->type->kind;
    // A written reference to a template is null when its name is empty, one to a node or component
    // when its node index is negative.
    if (v) return kind == FieldKind::TemplateRef ? v->s.empty() : v->node < 0;
    void* d = Default(*info);
    if (kind == FieldKind::TemplateRef) return static_cast<TemplateRef*>(d)->name.empty();
    if (kind == FieldKind::ComponentRef) return info->type->rawComponent(d) == nullptr;
    return true;  // a node reference is null in every instance the data has not set
  }
  std::size_t Count(std::string_view field) const override {
    const auto [info, v] = Find(field);
    if (!info) return 0;
    assert(info->type->kind == FieldKind::List);
    // A written list replaces the default one rather than adding to it: one written item over
    // three defaults counts 1, and a written empty list counts 0.
    return v ? v->items.size() : info->type->size(Default(*info));
  }
  std::unique_ptr<DataView> Record(std::string_view field, std::size_t index) const override {
    const auto [info, v] = Find(field);
    if (!info) return nullptr;
    const FieldType& type = *info->type;
    // Copied into the lambdas below, because the child view keeps its locator and may outlive this
    // view.
    const Locate parent = _locate;
    const FieldInfo* f = info;
    if (index == kNoIndex) {
      assert(type.kind == FieldKind::Record);
      // A single record shares this view's instance, as its defaults are a member of the object
      // already there.
      return Child(
          type.record->fields, v ? &v->fields : nullptr, _scratch,
          [parent, f](Component& c) { return f->member(parent(c)); }, Below(_path, field));
    }
    assert(type.kind == FieldKind::List && type.element->kind == FieldKind::Record);
    const std::string at = Below(_path, field) + "/" + std::to_string(index);
    if (!v) {
      // With nothing written, the items are those of the default instance, and its size sets the
      // bound.
      if (index >= type.size(Default(*info))) return nullptr;
      return Child(
          type.element->record->fields, nullptr, _scratch,
          [parent, f, index](Component& c) { return f->type->at(f->member(parent(c)), index); }, at);
    }
    if (index >= v->items.size()) return nullptr;
    // An item the data writes starts from a new record, not from the list's default items.
    std::shared_ptr<Component> scratch = _root.create();
    return Child(
        type.element->record->fields, &v->items[index].fields, std::move(scratch),
        [parent, f](Component& c) {
          void* list = f->member(parent(c));
          // Shrinking to 0 first drops the default items, so slot 0 is newly made. Every written
          // item uses that slot: for index 2 the values come from items[2] and the path ends in
          // /2, but the defaults come from slot 0.
          f->type->resize(list, 0);
          f->type->resize(list, 1);
          return f->type->at(list, 0);
        },
        at);
  }
  std::unique_ptr<DataView> Target(std::string_view field) const override {
    const auto [info, v] = Find(field);
    // Only a written reference can have a target.
    if (!info || !v || v->node < 0 || v->component < 0) return nullptr;
    assert(info->type->kind == FieldKind::ComponentRef);
    const ProtoNode& node = _proto.nodes[static_cast<std::size_t>(v->node)];
    if (static_cast<std::size_t>(v->component) >= node.components.size()) return nullptr;
    // The target lies in the same prototype, since v->node indexes its nodes.
    return Of(_run, _proto, node.components[static_cast<std::size_t>(v->component)]);
  }
  std::unique_ptr<DataView> TemplateRoot(std::string_view field, std::string_view type) const override {
    const std::string name = Text(field);
    if (name.empty()) return nullptr;
    const Prototype* t = _run.host.CompiledTemplate(name);
    if (!t || t->roots.empty()) return nullptr;
    // Only the first root is searched, and its first component of that type wins. The view is
    // built on the template `t`, so references inside it resolve among the template's nodes, not
    // this prototype's.
    for (const ProtoComponent& c : t->nodes[static_cast<std::size_t>(t->roots.front())].components)
      if (c.type && c.type->name == type) return Of(_run, *t, c);
    return nullptr;
  }
  const DeploymentConfig* Config() const override { return _run.host.CheckConfig(); }
  void Refuse(std::string_view at, std::string reason) const override {
    // `at` is relative to this view, so a check on a list item need not know where the item
    // stands.
    AddUnique(_run.errors, {_file, Below(_path, at), std::move(reason)});
  }

  // This view's own checks (none for a component: its type's run in RunDataChecks), then those
  // of every record value the data writes below it.
  void CheckRecords() const {
    // Null values mean the data wrote nothing here, so there is nothing below to visit. Records
    // that exist only as defaults are not checked by this walk.
    if (!_values) return;
    for (const ProtoField& pf : *_values) {
      const FieldType& type = *pf.field->type;
      if (type.kind == FieldKind::Record) {
        RunRecord(Record(pf.field->name, kNoIndex), *type.record);
      } else if (type.kind == FieldKind::List && type.element->kind == FieldKind::Record) {
        for (std::size_t k = 0; k < pf.value.items.size(); ++k)
          RunRecord(Record(pf.field->name, k), *type.element->record);
      }
    }
  }

 private:
  // Gives the field with its written value, the field with null when the default applies, or two
  // nulls for an unknown name. That last case asserts; where asserts are off, the readers fall
  // back to zero, empty or null.
  std::pair<const FieldInfo*, const ProtoValue*> Find(std::string_view field) const {
    for (const FieldInfo& f : _infos) {
      if (f.name != field) continue;
      // Fields match by address, not name, so _infos must be the very table the written fields
      // point into: the type's for a component, the record's for a record.
      if (_values)
        for (const ProtoField& pf : *_values)
          if (pf.field == &f) return {&f, &pf.value};
      return {&f, nullptr};
    }
    assert(false && "a check names a field its type does not describe");
    return {nullptr, nullptr};
  }
  void* Default(const FieldInfo& f) const { return f.member(_defaults); }

  // The child keeps _root because every locator starts from a whole component, however deep the
  // view.
  std::unique_ptr<DataView> Child(const std::vector<FieldInfo>& infos, const std::vector<ProtoField>* values,
                                  std::shared_ptr<Component> scratch, Locate locate, std::string path) const {
    return std::make_unique<ProtoView>(_run, _proto, _root, infos, values, std::move(scratch), std::move(locate), _file,
                                       std::move(path));
  }

  static void RunRecord(const std::unique_ptr<DataView>& view, const RecordInfo& record) {
    // Record gives null when the index is out of range.
    if (!view) return;
    for (const DataCheck& check : record.checks) check(*view);
    // The cast holds because the view comes from Record, which makes its views through Child. The
    // record's own checks run before those of the records inside it.
    static_cast<const ProtoView&>(*view).CheckRecords();
  }

  Run& _run;
  const Prototype& _proto;
  const TypeInfo& _root;
  const std::vector<FieldInfo>& _infos;
  // Null when the data does not write this record; each field then reads as its default.
  const std::vector<ProtoField>* _values;
  // Shared with child views, so the instance lives as long as any view that reads defaults from
  // it.
  std::shared_ptr<Component> _scratch;
  Locate _locate;
  // Points into *_scratch. It must stay declared after _scratch and _locate, since members are
  // initialised in declaration order and it is computed from both.
  void* _defaults;
  std::string _file;
  std::string _path;
};

}  // namespace

// Errors are added in node and component order, and what `errors` already holds is kept.
void RunDataChecks(const Prototype& proto, DataCheckHost& host, std::vector<DataError>& errors) {
  Run run{host, errors};
  for (const ProtoNode& node : proto.nodes)
    for (const ProtoComponent& c : node.components) {
      if (!c.type || !NeedsChecks(*c.type)) continue;
      const std::unique_ptr<ProtoView> view = ProtoView::Of(run, proto, c);
      if (!view) continue;
      // Component checks run here because CheckRecords covers only the records below.
      for (const DataCheck& check : c.type->checks) check(*view);
      view->CheckRecords();
    }
}

}  // namespace sky

/*
 * Turns the JSON of a template or a scene into a Prototype: a flat array of nodes linked by index,
 * with typed component fields. A first pass walks the JSON, appends nodes and checks values
 * against their declared types; a second turns reference paths into indexes once the tree is
 * whole. A nested template comes compiled from the CompileContext, is copied in with its indexes
 * shifted, and is then altered by the instance's own fields and overrides. Faults are collected
 * with file and JSON path while the walk goes on, so `out` may be partial when errors were added.
 */
#include "platform/data/DataCompiler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/data/DataFiles.h"
#include "platform/data/DataLimits.h"
#include "platform/data/PhysicsLayers.h"
#include "platform/data/StrictJson.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {
namespace {

// Bounds two recursions: nodes through CompileNode, and values through CompileValue, which counts
// from 0 again for each component field.
constexpr int kMaxDepth = limits::kFileDepth;

// The document root has an empty JSON path, which would leave a blank in the error message.
std::string Shown(const std::string& path) { return path.empty() ? "/" : path; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Used for messages about the type a field expects. That type may have no registry entry, so there
// is a generic word to fall back on.
std::string ComponentTypeName(std::type_index type) {
  if (const TypeInfo* info = ComponentRegistry::Global().Find(type)) return info->name;
  return "component";
}

// An empty object passes, so callers also test that the keys they need are present.
bool HasOnly(const Json& j, std::initializer_list<const char*> keys) {
  for (const auto& item : j.items())
    if (std::none_of(keys.begin(), keys.end(), [&](const char* key) { return item.key() == key; })) return false;
  return true;
}

// Fields are matched by the address of their FieldInfo, so both sides must come from the same
// registered type. A record {a: 1, b: 2} overridden with {b: 3} ends as {a: 1, b: 3}, while a list
// is replaced whole.
void SetField(std::vector<ProtoField>& fields, const FieldInfo* field, ProtoValue&& value) {
  for (ProtoField& f : fields) {
    if (f.field != field) continue;
    // An override of a record changes only the fields it names.
    if (f.value.kind == FieldKind::Record && value.kind == FieldKind::Record)
      for (ProtoField& sub : value.fields) SetField(f.value.fields, sub.field, std::move(sub.value));
    else
      f.value = std::move(value);
    return;
  }
  fields.push_back({field, std::move(value)});
}

// "2000000000 is out of range (1 to 1000)".
std::string OutOfRange(double value, const FieldRules& rules) {
  // Whole numbers below 1e15 are printed in full, because %g would turn 2000000000 into 2e+09; 0.5
  // still goes through %g and stays 0.5.
  auto text = [](double d) {
    char buf[40];
    if (d == std::floor(d) && std::fabs(d) < 1e15)
      std::snprintf(buf, sizeof buf, "%.0f", d);
    else
      std::snprintf(buf, sizeof buf, "%g", d);
    return std::string(buf);
  };
  return text(value) + " is out of range (" + text(rules.min) + " to " + text(rules.max) + ")";
}

bool InRange(double value, const FieldRules& rules) { return value >= rules.min && value <= rules.max; }

// A reference value that names nothing (written as null, or never set).
bool IsNullReference(const ProtoValue& v) {
  if (v.kind == FieldKind::TemplateRef) return v.s.empty();
  // CheckRequired runs before Resolve, when a path just read has no node index yet. Without the
  // test of `pending`, such a reference would be reported as null.
  return !v.pending && v.node < 0;
}

bool IsReference(FieldKind kind) {
  return kind == FieldKind::NodeRef || kind == FieldKind::ComponentRef || kind == FieldKind::TemplateRef;
}

// Shifts node indexes inside a value, through list items and record fields, when its nodes move by
// `base`. Negative means no node and must stay negative. `component` is left alone because it
// counts within its own node.
void OffsetValue(ProtoValue& v, int base) {
  if (v.node >= 0) v.node += base;
  for (ProtoValue& item : v.items) OffsetValue(item, base);
  for (ProtoField& f : v.fields) OffsetValue(f.value, base);
}

// Holds the state of one file's compile: `_out` and `_errors` belong to the caller and are written
// in place. Nodes are addressed by index throughout, because a reference into `_out.nodes` would
// dangle as soon as a child or an inlined template makes the vector grow.
class DataCompiler {
 public:
  DataCompiler(CompileContext& context, std::string file, std::vector<DataError>& errors, Prototype& out)
      : _context(context), _file(std::move(file)), _errors(errors), _out(out) {
    _out.file = _file;
  }

  void CompileTemplate(const Json& j, const std::string& name) {
    // The root may leave out its name and take the last part of the template's: "enemies/drone"
    // gives "drone". Without a slash, rfind returns npos, and npos + 1 wraps to 0, so the whole
    // name is kept.
    const std::string defaultName = name.substr(name.rfind('/') + 1);
    const int root = CompileNode(j, "", -1, &defaultName, 0);
    if (root < 0) return;
    _out.roots = {root};
    // Past the limit the tree is cut short: what it refers to would only dangle.
    if (!_full) Resolve(root);
  }

  void CompileScene(const Json& j) {
    if (!j.is_object())
      return Error("", std::string("expected a scene object {\"nodes\": [...]}, got ") + JsonKindName(j));
    for (const auto& [k, v] : j.items())
      if (k != "nodes") Error(JsonPathJoin("", k), "unknown field " + Quoted(k) + " of a scene");
    const auto nodes = j.find("nodes");
    if (nodes == j.end()) return Error("", "missing \"nodes\"");
    if (!nodes->is_array())
      return Error("/nodes", std::string("expected an array of nodes, got ") + JsonKindName(*nodes));
    // A root that cannot be made is left out of `roots` and the others are still compiled, so that
    // one run reports the faults of several nodes.
    for (std::size_t k = 0; k < nodes->size(); ++k) {
      const int root = CompileNode((*nodes)[k], JsonPathJoin("/nodes", k), -1, nullptr, 0);
      if (root >= 0) _out.roots.push_back(root);
    }
    if (!_full) Resolve(-1);
  }

 private:
  void Error(const std::string& path, const std::string& reason) { _errors.push_back({_file, Shown(path), reason}); }

  // Whether `n` more items fit in what one file may expand to; checked before they are made. The
  // first refusal stops the compile: everything after it would only be refused again.
  bool Room(std::size_t n, const std::string& path, const std::string& what = "") {
    // Silent on purpose: the error was recorded when the limit was first hit, so callers just back
    // out on false.
    if (_full) return false;
    // `items` counts nodes, components and values together. It is stored in the Prototype, so
    // nesting this template later can charge its whole cost in one step.
    if (_out.items + n <= limits::kExpandedItems) {
      _out.items += n;
      return true;
    }
    _full = true;
    Error(path,
          "expands to more than " + std::to_string(limits::kExpandedItems) + " nodes, components and values" +
              (what.empty() ? ""
                            : " (" + what + " adds " + std::to_string(n) + " to " + std::to_string(_out.items) + ")"));
    return false;
  }
  void Expected(const std::string& path, const std::string& what, const Json& got) {
    Error(path, "expected " + what + ", got " + JsonKindName(got));
  }

  // A node of this file; returns its index, or -1 if it could not be made at all.
  int CompileNode(const Json& j, const std::string& path, int parent, const std::string* defaultName, int depth) {
    if (!j.is_object()) {
      Expected(path, "a node object", j);
      return -1;
    }
    // The outermost node has depth 0, so a node at exactly kMaxDepth is still accepted.
    if (depth > kMaxDepth) {
      Error(path, "nodes nested deeper than " + std::to_string(kMaxDepth) + " levels");
      return -1;
    }
    // An instance takes its name from the template's root unless it writes one, so neither
    // `defaultName` nor the missing-name error applies on this path.
    if (j.contains("template")) return CompileInstance(j, path, parent, depth);
    for (const auto& [k, v] : j.items())
      if (!IsNodeKey(k)) Error(JsonPathJoin(path, k), "unknown field " + Quoted(k) + " of a node");
    if (!Room(1, path)) return -1;
    // The index is fixed before any child is compiled, so a parent comes before its children in
    // the array.
    const int index = static_cast<int>(_out.nodes.size());
    _out.nodes.emplace_back();
    _out.nodes[index].parent = parent;
    if (parent >= 0) _out.nodes[parent].children.push_back(index);
    // A missing name is reported but the node is kept, so that faults in its components and
    // children are found in the same run.
    if (!j.contains("name")) {
      if (defaultName)
        _out.nodes[index].name = *defaultName;
      else
        Error(path, "missing \"name\"");
    }
    // Runs after the default name is set, so a written "name" replaces it.
    ApplyNodeFields(j, path, index);
    if (const auto c = j.find("components"); c != j.end())
      CompileComponents(*c, JsonPathJoin(path, "components"), index, false);
    if (const auto c = j.find("children"); c != j.end())
      CompileChildren(*c, JsonPathJoin(path, "children"), index, depth);
    return index;
  }

  // The order decides what wins: the template's copy comes first, then the instance's own fields,
  // components and children on the copied root, and the overrides last. An override path can
  // therefore also reach a child that this instance adds.
  int CompileInstance(const Json& j, const std::string& path, int parent, int depth) {
    const std::string tpath = JsonPathJoin(path, "template");
    for (const auto& [k, v] : j.items())
      if (!IsNodeKey(k) && k != "template" && k != "overrides")
        Error(JsonPathJoin(path, k), "unknown field " + Quoted(k) + " of a template instance");
    const Json& t = j["template"];
    if (!t.is_string()) {
      Expected(tpath, "a template name", t);
      return -1;
    }
    const std::string name = t.get<std::string>();
    const Prototype* nested = Nested(name, tpath);
    // The template's whole cost is charged before anything is copied. Templates that each hold
    // several instances of the next grow by multiplication, and this stops them before the memory
    // is taken.
    if (!nested || !Room(nested->items, tpath, "template " + Quoted(name))) return -1;
    const int index = Inline(*nested, parent);
    ApplyNodeFields(j, path, index);
    if (const auto c = j.find("components"); c != j.end())
      CompileComponents(*c, JsonPathJoin(path, "components"), index, true);
    if (const auto c = j.find("children"); c != j.end())
      CompileChildren(*c, JsonPathJoin(path, "children"), index, depth);
    if (const auto o = j.find("overrides"); o != j.end()) {
      const std::string opath = JsonPathJoin(path, "overrides");
      if (!o->is_object()) {
        Expected(opath, "an object of overrides by node path", *o);
      } else {
        // Each override works on the tree as the earlier ones left it, so a node renamed by one is
        // found by later paths only under its new name. Paths start below the instance's root; "."
        // or an empty path means the root itself.
        for (const auto& [target, ov] : o->items()) {
          const std::string p = JsonPathJoin(opath, target);
          std::string why;
          const int node = FindPath(target, index, why);
          if (node < 0) {
            Error(p, why + " in template " + Quoted(name));
            continue;
          }
          if (!ov.is_object()) {
            Expected(p, "an override object", ov);
            continue;
          }
          // "template" is refused here as unknown: an override changes the node that is there and
          // cannot swap it for another template. The children it adds may be instances.
          for (const auto& [k, v] : ov.items())
            if (!IsNodeKey(k)) Error(JsonPathJoin(p, k), "unknown field " + Quoted(k) + " of an override");
          ApplyNodeFields(ov, p, node);
          if (const auto c = ov.find("components"); c != ov.end())
            CompileComponents(*c, JsonPathJoin(p, "components"), node, true);
          if (const auto c = ov.find("children"); c != ov.end())
            CompileChildren(*c, JsonPathJoin(p, "children"), node, depth);
        }
      }
    }
    return index;
  }

  // The compiled template `name` for nesting here, or nullptr with the error recorded.
  const Prototype* Nested(const std::string& name, const std::string& path) {
    // The name is checked before the context is asked about it, so a malformed one gets its own
    // message instead of "no template".
    if (!IsSafeDataName(name)) {
      Error(path, "invalid template name " + Quoted(name));
      return nullptr;
    }
    if (!_context.HasTemplate(name)) {
      Error(path, "no template " + Quoted(name) + " (" + TemplateFileName(name) + ")");
      return nullptr;
    }
    const auto& chain = _context.Compiling();
    // Must come before CompileNested, which would otherwise go round the cycle. With a chain of a,
    // b, c and c nesting b, the message reads "b -> c -> b"; a is left out because it only leads
    // there.
    if (const auto it = std::find(chain.begin(), chain.end(), name); it != chain.end()) {
      std::string cycle;
      for (auto c = it; c != chain.end(); ++c) cycle += *c + " -> ";
      Error(path, "template cycle: " + cycle + name);
      return nullptr;
    }
    if (chain.size() >= static_cast<std::size_t>(limits::kTemplateNesting)) {
      Error(path, "templates nested deeper than " + std::to_string(limits::kTemplateNesting) + " (" + chain.front() +
                      " -> ... -> " + chain.back() + " -> " + name + ")");
      return nullptr;
    }
    std::vector<DataError> nestedErrors;
    const Prototype* nested = _context.CompileNested(name, nestedErrors);
    if (!nested) {
      // The template's own faults are passed on with their own file and path, and one more error
      // marks the place of use. AddUnique is used because a broken template nested in several
      // places may hand back the same faults each time.
      for (DataError& e : nestedErrors) AddUnique(_errors, std::move(e));
      Error(path, "template " + Quoted(name) + " has errors");
    }
    return nested;
  }

  // Copies a compiled template into this tree under `parent`; returns the copy's root.
  int Inline(const Prototype& nested, int parent) {
    // Node k of the template becomes node base + k here. With base 5, a node at 2 whose parent is
    // 0 lands at 7 with parent 5, and the template's root gets `parent` instead.
    const int base = static_cast<int>(_out.nodes.size());
    for (const ProtoNode& n : nested.nodes) {
      ProtoNode copy = n;
      copy.parent = n.parent < 0 ? parent : n.parent + base;
      for (int& c : copy.children) c += base;
      // References in a compiled template are already indexes, so they need only the shift. They
      // keep pointing at the same nodes even if an override renames those nodes afterwards.
      for (ProtoComponent& comp : copy.components)
        for (ProtoField& f : comp.fields) OffsetValue(f.value, base);
      _out.nodes.push_back(std::move(copy));
    }
    const int root = base + nested.roots.front();
    if (parent >= 0) _out.nodes[parent].children.push_back(root);
    // The copied entries keep the file and JSON path where each use was written, which may be in
    // the template rather than in this file.
    _out.templateUses.insert(_out.templateUses.end(), nested.templateUses.begin(), nested.templateUses.end());
    return root;
  }

  static bool IsNodeKey(const std::string& k) {
    return k == "name" || k == "position" || k == "euler" || k == "scale" || k == "layer" || k == "active" ||
           k == "components" || k == "children";
  }

  // Writes only the keys that are present and valid. That lets one function serve new nodes,
  // instances and overrides: whatever is left out or refused keeps the value the node already had.
  void ApplyNodeFields(const Json& j, const std::string& path, int index) {
    if (const auto v = j.find("name"); v != j.end()) {
      const std::string p = JsonPathJoin(path, "name");
      if (!v->is_string())
        Expected(p, "string", *v);
      else if (v->get_ref<const std::string&>().empty())
        Error(p, "a node name cannot be empty");
      else if (v->get_ref<const std::string&>().find('/') != std::string::npos)
        Error(p, "a node name cannot hold '/'");
      else
        _out.nodes[index].name = v->get<std::string>();
    }
    // A scratch value, because ReadVec3 fills its output as it goes: [1, 2, 1e39] fails at the
    // third number with two already written. The node is assigned only after a full read.
    Vec3 vec;
    if (const auto v = j.find("position"); v != j.end())
      if (ReadVec3(*v, JsonPathJoin(path, "position"), vec)) _out.nodes[index].position = vec;
    if (const auto v = j.find("euler"); v != j.end())
      if (ReadVec3(*v, JsonPathJoin(path, "euler"), vec)) _out.nodes[index].rotation = EulerToQuat(vec);
    if (const auto v = j.find("scale"); v != j.end())
      if (ReadVec3(*v, JsonPathJoin(path, "scale"), vec)) _out.nodes[index].scale = vec;
    if (const auto v = j.find("active"); v != j.end()) {
      if (v->is_boolean())
        _out.nodes[index].active = v->get<bool>();
      else
        Expected(JsonPathJoin(path, "active"), "bool", *v);
    }
    if (const auto v = j.find("layer"); v != j.end()) {
      const std::string p = JsonPathJoin(path, "layer");
      if (v->is_number_integer()) {
        const auto n = v->get<long long>();
        if (n < 0 || n >= LayerTable::kCount)
          Error(p, "layer " + std::to_string(n) + " is not in 0 to 31");
        else
          _out.nodes[index].layer = static_cast<int>(n);
      } else if (v->is_string()) {
        // A number needs no table, but a name does. When the context has none, the name is neither
        // refused nor applied and the node keeps its layer.
        if (const LayerTable* layers = _context.Layers()) {
          const int n = layers->FromName(v->get<std::string>());
          if (n < 0)
            Error(p, "unknown layer " + Quoted(v->get<std::string>()) + _context.LayersNote());
          else
            _out.nodes[index].layer = n;
        }
      } else {
        Expected(p, "a layer name or number", *v);
      }
    }
  }

  // `depth` follows the nesting written in this file; levels that come from an inlined template
  // are not added to it.
  void CompileChildren(const Json& j, const std::string& path, int parent, int depth) {
    if (!j.is_array()) return Expected(path, "an array of nodes", j);
    for (std::size_t k = 0; k < j.size(); ++k) CompileNode(j[k], JsonPathJoin(path, k), parent, nullptr, depth + 1);
  }

  void CompileComponents(const Json& j, const std::string& path, int node, bool overrideExisting) {
    if (!j.is_array()) return Expected(path, "an array of components", j);
    // Counts the entries of each type met so far in this list; used only when existing components
    // are being changed.
    std::map<const TypeInfo*, int> seen;
    for (std::size_t k = 0; k < j.size(); ++k) {
      const Json& entry = j[k];
      const std::string p = JsonPathJoin(path, k);
      if (!entry.is_object()) {
        Expected(p, "a component object", entry);
        continue;
      }
      const auto type = entry.find("type");
      if (type == entry.end()) {
        Error(p, "missing \"type\"");
        continue;
      }
      if (!type->is_string()) {
        Expected(JsonPathJoin(p, "type"), "a component type name", *type);
        continue;
      }
      const TypeInfo* info = ComponentRegistry::Global().Find(type->get<std::string>());
      if (!info) {
        Error(JsonPathJoin(p, "type"), "unknown component type " + Quoted(type->get<std::string>()));
        continue;
      }
      if (!info->create || !info->self) {
        Error(JsonPathJoin(p, "type"), "component type " + Quoted(info->name) + " cannot be made from data");
        continue;
      }
      // In an instance, the k-th entry of a type changes the k-th component of that type.
      int target = -1;
      if (overrideExisting) {
        // With two inherited components of a type, the first entry of that type changes the first
        // and the second the second. A third finds no match and is appended as a new component.
        const int nth = seen[info]++;
        int count = 0;
        const auto& comps = _out.nodes[node].components;
        for (std::size_t c = 0; c < comps.size() && target < 0; ++c)
          if (comps[c].type == info && count++ == nth) target = static_cast<int>(c);
      }
      if (target < 0) {
        // Only an appended component is charged; a changed one was counted with its template. A
        // refusal ends the list, since the limit stays reached for the rest of the file.
        if (!Room(1, p)) return;
        _out.nodes[node].components.push_back({info, true, {}, {}, {}});
        target = static_cast<int>(_out.nodes[node].components.size()) - 1;
      }
      // An inherited component now points at this file's entry, so a fault found later is shown
      // where the data was last changed, not in the template.
      _out.nodes[node].components[target].file = _file;
      _out.nodes[node].components[target].path = p;
      const std::size_t errorsBefore = _errors.size();
      for (const auto& [key, value] : entry.items()) {
        if (key == "type") continue;
        const std::string fp = JsonPathJoin(p, key);
        if (key == "enabled") {
          if (value.is_boolean())
            _out.nodes[node].components[target].enabled = value.get<bool>();
          else
            Expected(fp, "bool", value);
          continue;
        }
        const FieldInfo* field = info->FindField(key);
        if (!field) {
          Error(fp, "unknown field " + Quoted(key) + " of " + info->name);
          continue;
        }
        ProtoValue v;
        // A refused value is never stored, so an inherited value stays in place beside the
        // recorded error.
        if (CompileValue(*field->type, value, fp, v, field->rules, 0))
          SetField(_out.nodes[node].components[target].fields, field, std::move(v));
      }
      // With the entry applied (over what an instance inherits), every required reference must be
      // there; a value already refused would only be reported again as missing.
      if (_errors.size() == errorsBefore) CheckRequired(info->fields, _out.nodes[node].components[target].fields, p);
    }
  }

  // Reports each required reference of `fields` that `values` leaves out or sets to null, and
  // looks into records (and lists of them) the same way.
  void CheckRequired(const std::vector<FieldInfo>& fields, const std::vector<ProtoField>& values,
                     const std::string& path) {
    // Goes through the declared fields rather than the written ones, since a field that was left
    // out can only be noticed that way.
    for (const FieldInfo& f : fields) {
      const ProtoValue* v = nullptr;
      for (const ProtoField& pf : values)
        if (pf.field == &f) v = &pf.value;
      const std::string fp = JsonPathJoin(path, f.name);
      if (f.rules.required && IsReference(f.type->kind)) {
        if (!v)
          Error(fp, "missing required reference " + Quoted(f.name));
        else if (IsNullReference(*v))
          Error(fp, "required reference " + Quoted(f.name) + " is null");
      }
      if (f.rules.minItems > 0 && f.type->kind == FieldKind::List) {
        // A list that was never written counts as 0 items, so a minimum also makes the field
        // itself compulsory.
        const std::size_t n = v ? v->items.size() : 0;
        if (n < f.rules.minItems)
          Error(fp, "needs at least " + std::to_string(f.rules.minItems) +
                        (f.rules.minItems == 1 ? " item" : " items") + ", got " + std::to_string(n));
      }
      // A record that is left out is not looked into: the required references inside it bind only
      // once the record is written.
      if (!v) continue;
      if (f.type->kind == FieldKind::Record) CheckRequired(f.type->record->fields, v->fields, fp);
      if (f.type->kind == FieldKind::List) {
        for (std::size_t k = 0; k < v->items.size(); ++k) {
          const ProtoValue& item = v->items[k];
          if (f.type->element->kind == FieldKind::Record)
            CheckRequired(f.type->element->record->fields, item.fields, JsonPathJoin(fp, k));
          else if (f.rules.required && IsReference(item.kind) && IsNullReference(item))
            Error(JsonPathJoin(fp, k), "required reference is null");
        }
      }
    }
  }

  bool ReadVec3(const Json& j, const std::string& path, Vec3& out) {
    if (!j.is_array() || j.size() != 3 ||
        !std::all_of(j.begin(), j.end(), [](const Json& x) { return x.is_number(); })) {
      Expected(path, "a 3-vector [x, y, z]", j);
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      const double d = j[i].get<double>();
      // The test is on the narrowed number: 1e39 is a valid double but becomes infinity as a
      // float.
      if (!std::isfinite(static_cast<float>(d))) {
        Error(JsonPathJoin(path, static_cast<std::size_t>(i)), "number out of range for float");
        return false;
      }
      out[i] = static_cast<float>(d);
    }
    return true;
  }

  // On false an error has been recorded and `out` may be half filled, so callers must drop it.
  // `rules` belong to the field and are handed down unchanged to the items of a list, while each
  // field of a record brings its own.
  bool CompileValue(const FieldType& type, const Json& j, const std::string& path, ProtoValue& out,
                    const FieldRules& rules, int depth) {
    out.kind = type.kind;
    if (depth > kMaxDepth) {
      Error(path, "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
      return false;
    }
    if (!Room(1, path)) return false;
    switch (type.kind) {
      case FieldKind::Bool:
        if (!j.is_boolean()) return Expected(path, "bool", j), false;
        out.b = j.get<bool>();
        return true;
      case FieldKind::Int: {
        if (!j.is_number_integer()) return Expected(path, "int", j), false;
        // Unsigned numbers are compared unsigned, because a value above the 64-bit signed range
        // would wrap: 18446744073709551615 read as int64 is -1 and would pass as an int.
        if (j.is_number_unsigned() ? j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                                   : (j.get<std::int64_t>() < INT_MIN || j.get<std::int64_t>() > INT_MAX))
          return Error(path, "number out of range for a 32-bit int"), false;
        out.i = static_cast<int>(j.get<std::int64_t>());
        if (!InRange(out.i, rules)) return Error(path, OutOfRange(out.i, rules)), false;
        return true;
      }
      case FieldKind::Float:
        if (!j.is_number()) return Expected(path, "float", j), false;
        out.f = static_cast<float>(j.get<double>());
        if (!std::isfinite(out.f)) return Error(path, "number out of range for float"), false;
        if (!InRange(out.f, rules)) return Error(path, OutOfRange(out.f, rules)), false;
        return true;
      case FieldKind::String:
        if (!j.is_string()) return Expected(path, "string", j), false;
        out.s = j.get<std::string>();
        return true;
      case FieldKind::Vec3:
        return ReadVec3(j, path, out.v);
      case FieldKind::Color: {
        if (!j.is_array() || (j.size() != 3 && j.size() != 4) ||
            !std::all_of(j.begin(), j.end(), [](const Json& x) { return x.is_number(); }))
          return Expected(path, "a colour [r, g, b] or [r, g, b, a]", j), false;
        out.c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
        return true;
      }
      case FieldKind::Enum:
        return CompileEnum(type, j, path, out);
      case FieldKind::NodeRef:
        // Null is a successful value, not an absent one: it gets stored, and so can clear a
        // reference inherited from a template.
        if (j.is_null()) return true;
        if (!j.is_object() || !HasOnly(j, {"node"}) || !j.contains("node") || !j["node"].is_string())
          return Expected(path, "a node reference {\"node\": path} or null", j), false;
        // Only the path is noted here, since the target may come later in the file. Resolve looks
        // it up, and `jsonPath` lets it report a fault at this spot.
        out.pending = true;
        out.refPath = j["node"].get<std::string>();
        out.jsonPath = path;
        return true;
      case FieldKind::ComponentRef:
        return CompileComponentRef(type, j, path, out);
      case FieldKind::TemplateRef:
        return CompileTemplateRef(type, j, path, out);
      case FieldKind::List: {
        if (!j.is_array()) return Expected(path, type.typeName, j), false;
        // Tested before the resize, so that an oversized array never gets its memory. Room is
        // called only to record the error; an accepted list is charged item by item in the calls
        // below.
        if (_out.items + j.size() > limits::kExpandedItems) return Room(j.size(), path), false;
        bool ok = true;
        out.items.resize(j.size());
        // The call stands to the left of `&& ok` so that it still runs after a failure. With a
        // range of 1 to 10, [12, 3, 40] reports items 0 and 2, and the whole list is then refused.
        for (std::size_t k = 0; k < j.size(); ++k)
          ok = CompileValue(*type.element, j[k], JsonPathJoin(path, k), out.items[k], rules, depth + 1) && ok;
        return ok;
      }
      case FieldKind::Record: {
        if (!j.is_object()) return Expected(path, "an object", j), false;
        // One bad field refuses the whole record, but the loop goes on so that the other fields
        // are checked as well.
        bool ok = true;
        for (const auto& [key, value] : j.items()) {
          const FieldInfo* field = nullptr;
          for (const FieldInfo& f : type.record->fields)
            if (f.name == key) field = &f;
          if (!field) {
            Error(JsonPathJoin(path, key), "unknown field " + Quoted(key));
            ok = false;
            continue;
          }
          ProtoValue v;
          if (CompileValue(*field->type, value, JsonPathJoin(path, key), v, field->rules, depth + 1))
            SetField(out.fields, field, std::move(v));
          else
            ok = false;
        }
        return ok;
      }
    }
    return false;
  }

  // Accepts a value's name or its number, and a number only if the enum has a name for it. The
  // names are joined up front because both error messages list them.
  bool CompileEnum(const FieldType& type, const Json& j, const std::string& path, ProtoValue& out) {
    const EnumInfo* info = type.enumInfo;
    if (!info || info->values.empty()) return Error(path, "enum type is not registered (RegisterEnum)"), false;
    std::string names;
    for (const auto& [n, v] : info->values) names += (names.empty() ? "" : ", ") + n;
    if (j.is_string()) {
      if (const int* v = info->ValueOf(j.get<std::string>())) {
        out.i = *v;
        return true;
      }
      return Error(path, "unknown value " + Quoted(j.get<std::string>()) + " of " + info->name + " (" + names + ")"),
             false;
    }
    // The range test comes before the cast: 4294967297 would narrow to 1 and could match a real
    // value.
    if (j.is_number_integer() && j.get<std::int64_t>() >= INT_MIN && j.get<std::int64_t>() <= INT_MAX &&
        info->NameOf(static_cast<int>(j.get<std::int64_t>()))) {
      out.i = static_cast<int>(j.get<std::int64_t>());
      return true;
    }
    return Expected(path, "one of " + info->name + " (" + names + ")", j), false;
  }

  bool CompileComponentRef(const FieldType& type, const Json& j, const std::string& path, ProtoValue& out) {
    const std::string expected = ComponentTypeName(type.componentType);
    if (j.is_null()) return true;
    if (!j.is_object() || !HasOnly(j, {"component", "node"}) || !j.contains("component") || !j.contains("node") ||
        !j["component"].is_string() || !j["node"].is_string())
      return Expected(path, "a component reference {\"component\": \"" + expected + "\", \"node\": path} or null", j),
             false;
    const std::string named = j["component"].get<std::string>();
    const TypeInfo* info = ComponentRegistry::Global().Find(named);
    if (!info) return Error(JsonPathJoin(path, "component"), "unknown component type " + Quoted(named)), false;
    // The type is checked now, from the name written in the JSON. Whether the node holds such a
    // component is known only in ResolveValue.
    if (!Accepts(type, *info))
      return Error(JsonPathJoin(path, "component"),
                   "wrong component type: expected a reference to " + expected + ", got " + named),
             false;
    out.pending = true;
    out.refPath = j["node"].get<std::string>();
    out.refComponent = named;
    out.jsonPath = path;
    return true;
  }

  // Checks that the template exists but does not compile it, so a template may refer to itself
  // here without meeting the cycle check in Nested.
  bool CompileTemplateRef(const FieldType& type, const Json& j, const std::string& path, ProtoValue& out) {
    if (j.is_null()) return true;
    if (!j.is_object() || !HasOnly(j, {"template"}) || !j.contains("template") || !j["template"].is_string())
      return Expected(path, "a template reference {\"template\": name} or null", j), false;
    const std::string name = j["template"].get<std::string>();
    if (!IsSafeDataName(name)) return Error(path, "invalid template name " + Quoted(name)), false;
    if (!_context.HasTemplate(name))
      return Error(path, "no template " + Quoted(name) + " (" + TemplateFileName(name) + ")"), false;
    out.s = name;
    // Records who expects what of the template. The entry points at the field's type, so that type
    // must outlive the Prototype.
    _out.templateUses.push_back({name, &type, _file, Shown(path)});
    return true;
  }

  bool Accepts(const FieldType& type, const TypeInfo& info) {
    // An exact match needs no sample. Otherwise `accepts` is asked about a sample component of the
    // named type, and having no sample counts as a refusal.
    if (info.type == type.componentType) return true;
    if (!type.accepts) return false;
    const Component* sample = _context.Sample(info);
    return sample && type.accepts(*sample);
  }

  // The node at '/'-joined `path` below `base` (-1: the scene's roots), or -1 with `why` set.
  int FindPath(const std::string& path, int base, std::string& why) {
    // Inside a template the empty path is the root, but a scene has a list of roots and no single
    // node above them, so there the path must name one.
    if (path.empty() || path == ".") {
      if (base >= 0) return base;
      why = "a scene path must name a root";
      return -1;
    }
    int cur = base;
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = path.find('/', start);
      const std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      // A leading, doubled or trailing slash gives an empty segment: "Body/" finds Body and then
      // fails here.
      if (seg.empty()) {
        why = "malformed path " + Quoted(path);
        return -1;
      }
      const std::vector<int>& candidates = cur < 0 ? _out.roots : _out.nodes[cur].children;
      // Siblings may share a name, so the matches are counted instead of taking the first. A
      // duplicate is refused at any level of the path, but only when a path goes through it.
      int found = -1, count = 0;
      for (int c : candidates) {
        if (_out.nodes[c].name != seg) continue;
        if (found < 0) found = c;
        ++count;
      }
      const std::string sofar = path.substr(0, slash);
      if (count == 0) {
        why = "no node " + Quoted(sofar);
        return -1;
      }
      if (count > 1) {
        why = "ambiguous path: " + std::to_string(count) + " nodes at " + Quoted(sofar);
        return -1;
      }
      cur = found;
      if (slash == std::string::npos) return cur;
      start = slash + 1;
    }
  }

  // Must run once the tree is complete, with overrides applied, so that paths see the final names
  // and children. Paths written in an instance or override start at this file's root, not at the
  // root of the nested template.
  void Resolve(int base) {
    for (ProtoNode& n : _out.nodes)
      for (ProtoComponent& c : n.components)
        for (ProtoField& f : c.fields) ResolveValue(f.value, base);
  }

  void ResolveValue(ProtoValue& v, int base) {
    for (ProtoValue& item : v.items) ResolveValue(item, base);
    for (ProtoField& f : v.fields) ResolveValue(f.value, base);
    // Skips plain values, nulls and the references of inlined templates, which were resolved when
    // the template was compiled.
    if (!v.pending) return;
    v.pending = false;
    std::string why;
    const int node = FindPath(v.refPath, base, why);
    if (node < 0) {
      Error(v.jsonPath, "dangling reference: " + why);
    } else if (v.kind == FieldKind::NodeRef) {
      v.node = node;
    } else {
      const TypeInfo* info = ComponentRegistry::Global().Find(v.refComponent);
      const auto& comps = _out.nodes[node].components;
      // Takes the first component of exactly the named type; a second one of that type on the node
      // cannot be reached by a reference.
      for (std::size_t c = 0; c < comps.size() && v.component < 0; ++c)
        if (comps[c].type == info) v.component = static_cast<int>(c);
      if (v.component < 0)
        Error(v.jsonPath, "dangling reference: node " + Quoted(v.refPath) + " has no " + v.refComponent);
      else
        v.node = node;
    }
    v.refPath.clear();
    v.refComponent.clear();
    v.jsonPath.clear();
  }

  CompileContext& _context;
  std::string _file;
  std::vector<DataError>& _errors;
  Prototype& _out;
  // Once set it stays set: Room refuses everything after, and Resolve is skipped.
  bool _full = false;  // the file reached limits::kExpandedItems
};

}  // namespace

// `name` only supplies the root's default name; errors carry `file`. `out` should arrive empty,
// since nodes and the item count are added to what it holds. Failure shows only in `errors`.
void CompileTemplateJson(CompileContext& context, const std::string& file, const std::string& name, const Json& json,
                         Prototype& out, std::vector<DataError>& errors) {
  DataCompiler(context, file, errors, out).CompileTemplate(json, name);
}

// Fills `out` as the template form does, but with one root for each top-level node that could be
// made, so `roots` may be empty.
void CompileSceneJson(CompileContext& context, const std::string& file, const Json& json, Prototype& out,
                      std::vector<DataError>& errors) {
  DataCompiler(context, file, errors, out).CompileScene(json);
}

}  // namespace sky

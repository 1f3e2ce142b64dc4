/*
 * Parses a scene or template as JSON and walks it beside the reflected types, adding a warning
 * where an annotated field is present while its switch holds another value. Walker::Node goes down
 * the node tree and hands each component of a registered type to Object, which checks its
 * annotations and recurses into records. Both carry the JSON path along, so a warning names the
 * exact spot.
 */
#include "platform/data/EnabledIfCheck.h"

#include <nlohmann/json.hpp>

#include "platform/data/EnabledIf.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {
namespace {

using nlohmann::json;

struct Walker {
  const std::string& file;
  std::vector<DataError>& warnings;

  // The switch's value as data gives it: a bool, an enum by name or number, an int.
  static bool ValueOf(const json& v, const FieldType& type, int& out) {
    if (v.is_boolean()) return out = v.get<bool>() ? 1 : 0, true;
    if (v.is_number_integer()) return out = v.get<int>(), true;
    if (v.is_string() && type.kind == FieldKind::Enum && type.enumInfo) {
      if (const int* x = type.enumInfo->ValueOf(v.get<std::string>())) return out = *x, true;
    }
    return false;
  }

  // With a note on "_Block" that needs "_Type" to be 0, the data {"_Type": 1, "_Block": ...} gives
  // a warning at path + "/_Block". Without "_Type" the note's switchDefault is compared instead,
  // and the message says so.
  void Object(const json& obj, const std::vector<FieldInfo>& fields, const std::vector<FieldAnnotation>& notes,
              const std::string& path) {
    if (!obj.is_object()) return;
    for (const FieldAnnotation& a : notes) {
      // Presence alone counts as set, even if the value is null or equals the default.
      if (!obj.contains(a.field)) continue;
      const std::string& sw = a.enabledIf.switcherFieldName;
      int value = a.switchDefault;
      bool given = false;
      if (auto it = obj.find(sw); it != obj.end()) {
        // The switch's reflected type is needed because an enum written by name becomes a number
        // only through its EnumInfo.
        const FieldInfo* f = nullptr;
        for (const FieldInfo& candidate : fields)
          if (candidate.name == sw) f = &candidate;
        if (!f || !ValueOf(*it, *f->type, value)) continue;  // a bad switch is the loader's error
        given = true;
      }
      if (value == a.enabledIf.enableIfValueIs) continue;
      warnings.push_back({file, path + "/" + a.field,
                          "set, but " + sw + " is " + std::to_string(value) + (given ? "" : " (its default)") +
                              ", which disables it (it counts only when " + sw + " is " +
                              std::to_string(a.enabledIf.enableIfValueIs) + ")"});
    }
    // Goes by reflected fields, so unknown JSON keys are ignored. Only records and lists whose
    // direct elements are records are entered.
    for (const FieldInfo& f : fields) {
      auto it = obj.find(f.name);
      if (it == obj.end()) continue;
      const FieldType& t = *f.type;
      const std::string at = path + "/" + f.name;
      if (t.kind == FieldKind::Record && t.record) {
        Object(*it, t.record->fields, RecordFieldAnnotations(*t.record), at);
      } else if (t.kind == FieldKind::List && t.element && t.element->kind == FieldKind::Record && it->is_array()) {
        for (std::size_t i = 0; i < it->size(); ++i)
          Object((*it)[i], t.element->record->fields, RecordFieldAnnotations(*t.element->record),
                 at + "/" + std::to_string(i));
      }
    }
  }

  void Node(const json& node, const std::string& path) {
    if (!node.is_object()) return;
    if (auto comps = node.find("components"); comps != node.end() && comps->is_array())
      for (std::size_t i = 0; i < comps->size(); ++i) {
        const json& c = (*comps)[i];
        // The const operator[] requires the key to exist, so contains must be tested first.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
        const TypeInfo* info = ComponentRegistry::Global().Find(c["type"].get<std::string>());
        if (info)
          Object(c, info->fields, ComponentFieldAnnotations(info->type), path + "/components/" + std::to_string(i));
      }
    if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
      for (std::size_t i = 0; i < kids->size(); ++i) Node((*kids)[i], path + "/children/" + std::to_string(i));
    // Each override's value is checked as if it were a node.
    if (auto over = node.find("overrides"); over != node.end() && over->is_object())
      for (auto it = over->begin(); it != over->end(); ++it) Node(it.value(), path + "/overrides/" + it.key());
  }
};

}  // namespace

void CheckEnabledIf(const std::string& file, const std::string& text, std::vector<DataError>& warnings) {
  // With exceptions turned off, malformed text yields a discarded value instead of a throw.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return;  // the loader reports what is wrong with the file
  Walker w{file, warnings};
  // A "nodes" array marks a list of top-level nodes; otherwise the root object is itself the node.
  if (auto nodes = root.find("nodes"); nodes != root.end() && nodes->is_array()) {
    for (std::size_t i = 0; i < nodes->size(); ++i) w.Node((*nodes)[i], "/nodes/" + std::to_string(i));
  } else {
    w.Node(root, "");
  }
}

}  // namespace sky

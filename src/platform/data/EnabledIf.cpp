/*
 * Keeps two process-wide tables of field annotations, one keyed by component type and one by
 * record description. The Annotate functions write through Put, which replaces an entry that has
 * the same field name, so a list holds one entry per field in order of first registration. The
 * lookups return references into these tables and add nothing to them.
 */
#include "platform/data/EnabledIf.h"

#include <map>

namespace sky {
namespace {

std::map<std::type_index, std::vector<FieldAnnotation>>& Components() {
  static std::map<std::type_index, std::vector<FieldAnnotation>> m;
  return m;
}
// Keyed by address: RecordOf returns one static object per record type, so its pointer identifies
// the record.
std::map<const RecordInfo*, std::vector<FieldAnnotation>>& Records() {
  static std::map<const RecordInfo*, std::vector<FieldAnnotation>> m;
  return m;
}
const std::vector<FieldAnnotation>& None() {
  static const std::vector<FieldAnnotation> none;
  return none;
}

void Put(std::vector<FieldAnnotation>& list, std::string field, EnabledIfAttribute attr, int switchDefault) {
  // Registration may run more than once (tests); the last word holds.
  for (FieldAnnotation& a : list)
    if (a.field == field) {
      a = {std::move(field), std::move(attr), switchDefault};
      return;
    }
  list.push_back({std::move(field), std::move(attr), switchDefault});
}

}  // namespace

void AnnotateComponentField(std::type_index type, std::string field, EnabledIfAttribute attr, int switchDefault) {
  Put(Components()[type], std::move(field), std::move(attr), switchDefault);
}

void AnnotateRecordField(const RecordInfo& record, std::string field, EnabledIfAttribute attr, int switchDefault) {
  Put(Records()[&record], std::move(field), std::move(attr), switchDefault);
}

// Uses find, not operator[], so that asking about a type without annotations adds no empty entry.
const std::vector<FieldAnnotation>& ComponentFieldAnnotations(std::type_index type) {
  auto it = Components().find(type);
  return it == Components().end() ? None() : it->second;
}

const std::vector<FieldAnnotation>& RecordFieldAnnotations(const RecordInfo& record) {
  auto it = Records().find(&record);
  return it == Records().end() ? None() : it->second;
}

}  // namespace sky

#pragma once
// EnabledIfAttribute: a scene-editor annotation on a field that matters only while another field
// of the same object, its switch, holds a given value (the editor hides or greys it otherwise).
// The running game stores the annotations and never acts on them; `skychain validate` warns
// about a field set in a data file where its switch disables it.
//
//   AnnotateRecordField<StageBlockCreateEvent>("_Block",
//       EnabledIfAttribute("_Type", 0, HideMode::Invisible), int(StageBlockCreateEvent{}._Type));
#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/scene/Reflection.h"

namespace sky {

enum class SwitcherType { Bool = 0, Enum = 1 };
enum class HideMode { Invisible = 0, Disabled = 1 };

struct EnabledIfAttribute {
  /// A bool switch (held as 1 for true, 0 for false).
  EnabledIfAttribute(std::string switcherFieldName, bool enableIfValueIs, HideMode hideMode)
      : EnabledIfAttribute(SwitcherType::Bool, hideMode, std::move(switcherFieldName), enableIfValueIs ? 1 : 0) {}
  /// An enum switch, compared by its value.
  EnabledIfAttribute(std::string switcherFieldName, int enableIfValueIs, HideMode hideMode)
      : EnabledIfAttribute(SwitcherType::Enum, hideMode, std::move(switcherFieldName), enableIfValueIs) {}

  SwitcherType switcherType;
  HideMode hideMode;
  std::string switcherFieldName;
  std::int32_t enableIfValueIs;

 private:
  EnabledIfAttribute(SwitcherType type, HideMode mode, std::string field, std::int32_t value)
      : switcherType(type), hideMode(mode), switcherFieldName(std::move(field)), enableIfValueIs(value) {}
};

struct FieldAnnotation {
  std::string field;
  EnabledIfAttribute enabledIf;
  /// The switch's value when a data file does not set it.
  int switchDefault = 0;
};

/// Annotates `field` of the component type `type`.
void AnnotateComponentField(std::type_index type, std::string field, EnabledIfAttribute attr, int switchDefault);
/// Annotates `field` of the record `record`.
void AnnotateRecordField(const RecordInfo& record, std::string field, EnabledIfAttribute attr, int switchDefault);
template <class R>
void AnnotateRecordField(std::string field, EnabledIfAttribute attr, int switchDefault) {
  AnnotateRecordField(RecordOf<R>(), std::move(field), std::move(attr), switchDefault);
}

/// The annotations of a component type or a record (empty when none).
const std::vector<FieldAnnotation>& ComponentFieldAnnotations(std::type_index type);
const std::vector<FieldAnnotation>& RecordFieldAnnotations(const RecordInfo& record);

}  // namespace sky

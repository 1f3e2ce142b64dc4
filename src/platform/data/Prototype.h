#pragma once
// A scene or template compiled from its data file: a flat tree of nodes in creation order (every
// parent before its children) with the components and field values to give them. References
// point at nodes and components by index, so a copy can be built with every inside reference
// aimed at the copy itself.
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Reflection.h"

namespace sky {

struct ProtoField;

struct ProtoValue {
  FieldKind kind = FieldKind::Int;
  bool b = false;
  int i = 0;  // Int, Enum
  float f = 0;
  Vec3 v{0};
  Color c;
  std::string s;                   // String; TemplateRef: the template name
  int node = -1;                   // NodeRef, ComponentRef: the target node's index; -1 for none
  int component = -1;              // ComponentRef: index among the target node's components
  std::vector<ProtoValue> items;   // List
  std::vector<ProtoField> fields;  // Record: only the fields the data sets

  // While a file compiles: a reference written in it, resolved once its whole tree exists.
  bool pending = false;
  std::string refPath;
  std::string refComponent;
  std::string jsonPath;
};

struct ProtoField {
  const FieldInfo* field = nullptr;
  ProtoValue value;
};

struct ProtoComponent {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<ProtoField> fields;
  /// Where its data was last written (an instance's override, else the template's entry): the
  /// file and JSON path its type's checks report faults at.
  std::string file;
  std::string path;
};

struct ProtoNode {
  std::string name;
  int parent = -1;
  Vec3 position{0};
  Quat rotation = kIdentity;
  Vec3 scale{1};
  int layer = 0;
  bool active = true;
  std::vector<ProtoComponent> components;
  std::vector<int> children;
};

/// A template named by a TemplateRef value somewhere in the tree, and where it was written.
struct TemplateUse {
  std::string name;
  const FieldType* type = nullptr;
  std::string file;  // where it was written
  std::string path;
};

struct Prototype {
  std::string file;  // relative to the data dir: "templates/blocks/rails.json"
  std::vector<ProtoNode> nodes;
  std::vector<int> roots;  // one for a template, any number for a scene
  std::vector<TemplateUse> templateUses;
  /// Nodes, components and field values it holds, nested copies included (see DataLimits.h).
  std::size_t items = 0;
};

}  // namespace sky

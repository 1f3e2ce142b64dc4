/*
 * Reaches scene and engine through the node a component sits on, finds its type name in the
 * registry by the object's dynamic type, and records enabling changes with the node and scene.
 */
#include "platform/scene/Component.h"

#include <typeindex>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

namespace sky {

Scene& Component::GetScene() const { return _node->GetScene(); }
Engine& Component::GetEngine() const { return _node->GetScene().GetEngine(); }

std::string_view Component::TypeName() const {
  const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(*this)));
  return info ? std::string_view(info->name) : std::string_view{};
}

std::string ComponentText(const Component& component) {
  std::string_view type = component.TypeName();
  return component.GetNode().Name() + " (" + std::string(type.empty() ? "Component" : type) + ")";
}

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  // Without a node yet, only the flag changes.
  if (_node) {
    _node->NoteChange();
    ++_node->_scene->_startChances;
  }
}

}  // namespace sky

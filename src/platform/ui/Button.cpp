/*
 * Turns a click into calls: first the bindings, each looked up by operation name at that moment,
 * then the handlers added from code. The same lookup serves the check made on waking, so a bad
 * binding is logged with the same reason in both places. A click is refused while the button is
 * not interactable, inactive or disabled.
 */
#include "platform/ui/Button.h"

#include <typeindex>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace sky {

void ButtonCall::Describe(RecordBuilder<ButtonCall>& r) {
  r.Field("target", &ButtonCall::target).Field("operation", &ButtonCall::operation);
}

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("_interactable", &Button::_interactable).Field("_onClick", &Button::_onClick);
}

void Button::Awake() {
  // Report bad bindings when the button first exists, not only when someone clicks it.
  for (std::size_t i = 0; i < _onClick.size(); ++i)
    if (std::string why = CheckBinding(i); !why.empty())
      Log::Error("Button " + GetNode().Path() + ": _onClick[" + std::to_string(i) + "]: " + why);
}

// On success `*op` points to the registered operation and `*why` stays untouched; on failure the
// result is null and `*why` holds the reason.
Component* Button::Resolve(const ButtonCall& call, const std::function<void(Component&)>** op, std::string* why) const {
  Component* target = call.target.Get();
  if (!target) {
    *why = call.target.Raw() ? "its target was destroyed" : "no target given";
    return nullptr;
  }
  const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(*target)));
  const std::string type = info ? info->name : "the target";
  *op = info ? info->Operation(call.operation) : nullptr;
  if (!*op) {
    *why = type + " on " + target->GetNode().Path() + " has no operation \"" + call.operation + "\" callable by name";
    return nullptr;
  }
  return target;
}

std::string Button::CheckBinding(std::size_t index) const {
  if (index >= _onClick.size()) return "no such binding";
  const std::function<void(Component&)>* op = nullptr;
  std::string why;
  // The returned component is ignored: a `why` left empty already means the binding resolved.
  Resolve(_onClick[index], &op, &why);
  return why;
}

bool Button::Click() {
  if (!_interactable || !IsActiveAndEnabled()) return false;
  Ref<Button> self(this);
  GetEngine().trace.Emit("click", {{"path", GetNode().Path()}});
  // Bindings and handlers may hide or destroy this button; those added meanwhile wait for the
  // next click.
  const std::size_t bindings = _onClick.size();
  // `self` turns false once a call destroys the button, which ends the loop before `_onClick` is
  // read again.
  for (std::size_t i = 0; i < bindings && self; ++i) {
    const std::function<void(Component&)>* op = nullptr;
    std::string why;
    Component* target = Resolve(_onClick[i], &op, &why);
    if (!target) {
      Log::Error("Button " + GetNode().Path() + ": _onClick[" + std::to_string(i) + "]: " + why);
      // One broken binding does not keep the later ones from running.
      continue;
    }
    (*op)(*target);
  }
  _listeners.InvokeWhile([&] { return bool(self); });
  return true;
}

}  // namespace sky

#pragma once
// A pressable element. A click (a press released over the same button, or a script's click of
// its node path) calls, in order, the operations bound in the scene data and then the handlers
// added from code. A binding names a component and one of its type's operations registered for
// calls by name; the loader checks that the component exists:
//   "_onClick": [{"target": {"component": "ClearPanel", "node": "Canvas/Clear"}, "operation": "Hide"}]
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/rx/Event.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/PointerEvents.h"

namespace sky {

/// One operation bound to a button in the scene data.
struct ButtonCall {
  Ref<Component> target;
  std::string operation;
  static void Describe(RecordBuilder<ButtonCall>& r);
};

class Button : public Component, public IPointerHandler {
 public:
  static void Describe(TypeBuilder<Button>& t);
  void Awake() override;

  bool Interactable() const { return _interactable; }
  void SetInteractable(bool on) { _interactable = on; }
  /// Adds a handler from code; handlers accumulate until RemoveAllListeners.
  void AddListener(std::function<void()> handler) { _listeners.Add(std::move(handler)); }
  /// As AddListener, but the handler ends the moment `owner` is destroyed.
  void AddListener(const Object& owner, std::function<void()> handler) { _listeners.Add(owner, std::move(handler)); }
  /// Removes the handlers added from code (the bindings of the scene data stay).
  void RemoveAllListeners() { _listeners.Clear(); }
  const std::vector<ButtonCall>& Bindings() const { return _onClick; }
  void AddBinding(ButtonCall call) { _onClick.push_back(std::move(call)); }

  /// Clicks the button if it is interactable, active and enabled; returns whether it did.
  bool Click();
  bool IsPressed() const { return _pressed; }
  /// Describes what is wrong with binding `index`, or returns "" when it can be called.
  std::string CheckBinding(std::size_t index) const;

  void OnPointerDown(const PointerEventData&) override { _pressed = true; }
  void OnPointerUp(const PointerEventData&) override { _pressed = false; }
  void OnPointerClick(const PointerEventData&) override { Click(); }

 private:
  Component* Resolve(const ButtonCall& call, const std::function<void(Component&)>** op, std::string* why) const;

  bool _interactable = true;
  std::vector<ButtonCall> _onClick;

  Event<> _listeners;
  bool _pressed = false;
};

}  // namespace sky

#pragma once
// A short line of text over everything at the top of the screen that goes by itself: how a
// desktop key that does its work out of sight (the screenshot key) tells the player it did it.
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/Engine.h"

namespace sky {

class Node;

class Toast {
 public:
  explicit Toast(Engine& engine) : _engine(engine) {}

  /// Shows `text` until `now` + `seconds` (on the caller's clock); a new text replaces the one
  /// showing. The nodes survive scene loads and are built again if a scene clear took them.
  void Show(const std::string& text, double now, double seconds = 2.5);
  /// Hides the toast once its time is up.
  void Tick(double now);
  bool Showing() const;
  /// The path of the label's node, as the trace names it.
  static constexpr const char* kLabelPath = "Toast/Box/Label";

 private:
  Engine& _engine;
  Ref<Node> _root;
  double _until = 0;
};

}  // namespace sky

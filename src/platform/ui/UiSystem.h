#pragma once
// The user-interface service of an engine: the canvases, their layout, hit tests and pointer
// routing (at the UI routing stage of every frame, from engine.input.pointers and
// engine.input.clicks).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"

namespace sky {

class Image;

class UiSystem : public Service {
 public:
  explicit UiSystem(Engine& engine);

  void Add(Canvas& canvas);
  /// Live canvases from the bottom of the stack to the top: by sort order, then wake order.
  const std::vector<Canvas*>& Canvases();

  /// Visits the active nodes under `canvas` in draw order (parents before children, earlier
  /// siblings first) with their rects in canvas units. Nested canvases are left to themselves.
  template <class Visit>
  void Walk(Canvas& canvas, Visit&& visit) {
    const UiRect root = canvas.Rect(_engine.screenSize);
    WalkNode(canvas.GetNode(), root, visit);
  }

  /// The topmost element under a screen point that catches the pointer (an image that is a
  /// raycast target, or a node with a pointer handler), or nullptr.
  Node* HitTest(const Vec2& screenPoint);
  /// The rect of `node` in canvas units of the canvas above it; false if it is on no canvas.
  bool RectOf(const Node& node, UiRect& rect) const;
  /// The element of a canvas stacked above `node`'s own that catches the pointer at the centre
  /// of `node`, or nullptr: what a finger aimed at `node` would touch instead (an overlay).
  /// `screenPoint`, if given, receives that centre in screen pixels.
  Node* CoveringElement(const Node& node, Vec2* screenPoint = nullptr);

  /// Screen pixels at the bottom that canvases keep clear of (a banner), unless they cover it.
  float ReservedBottom() const { return _reservedBottom; }
  void SetReservedBottom(float pixels) { _reservedBottom = pixels < 0 ? 0 : pixels; }
  /// Routes this frame's pointer events and scripted clicks.
  void Route();
  /// Every press ends as if its pointer were lifted where it last was, without a click; the
  /// pointer's later moves and release are ignored until it is pressed again. Done at each
  /// frame the game spends in the background.
  void LiftAll();

 private:
  struct Pointer {
    int id = 0;
    bool pressed = false;
    Ref<Node> press;                 // receives drag and up for the rest of the press
    std::vector<Ref<Node>> hovered;  // the hit element and its ancestors
    Vec2 last{0};
    Vec2 pressPosition{0};
    bool mayHandOver = false;  // the press goes to the drag surface once it moves past the slop
  };

  template <class Visit>
  void WalkNode(Node& node, const UiRect& rect, Visit& visit) {
    visit(node, rect);
    for (const auto& child : node.Children()) {
      if (!child->ActiveSelf() || !child->IsAlive()) continue;
      const Parts& parts = PartsOf(*child);
      if (parts.canvas) continue;
      WalkNode(*child, parts.rect ? parts.rect->Layout(rect) : rect, visit);
    }
  }

  // What walks and hit tests look for on a node, by the components' types, which never change:
  // its first live canvas and rect transform (as GetComponent finds them) and, in component
  // order, those that may catch the pointer (images and pointer handlers). Kept until the
  // scene's nodes or components change; hit tests run for every pointer event.
  struct Catcher {
    Component* component;
    const Image* image;  // the component as an image, if it is one
    bool handler;        // the component is a pointer handler
  };
  struct Parts {
    const Canvas* canvas = nullptr;
    const RectTransform* rect = nullptr;
    std::vector<Catcher> catchers;
  };
  const Parts& PartsOf(const Node& node);
  bool CatchesPointer(const Node& node);
  Pointer& PointerFor(int id);
  void UpdateHover(Pointer& p, Node* hit, const PointerEventData& data);
  void ClickScripted(const std::string& path);
  /// A press and release at `screenPoint` on the handlers of `hit`'s handler node.
  void Tap(Node& hit, const Vec2& screenPoint);
  /// The topmost drag surface under no modal canvas, and its canvas; null if there is none.
  Node* FindSurface(const Canvas** canvas = nullptr);
  /// Whether a pointer other than `id` holds the drag surface `node`.
  bool HeldByOther(const Node& node, int id) const;
  /// How far a press may move and still be a tap, in screen pixels.
  float TapSlop() const;

  Engine& _engine;
  std::vector<Ref<Canvas>> _canvases;
  std::vector<Canvas*> _sorted;
  std::vector<Pointer> _pointers;
  std::vector<Ref<Node>> _chain;  // scratch
  std::unordered_map<const Node*, Parts> _parts;
  const Scene* _partsScene = nullptr;
  std::uint64_t _partsStructure = 0, _partsComponents = 0;
  float _reservedBottom = 0;
};

/// The first node from `node` upwards (to its canvas) with an active pointer handler.
Node* FindHandlerNode(Node* node);
/// Calls `fn` on each active pointer handler of `node`.
template <class Fn>
void ForEachHandler(Node& node, Fn&& fn) {
  for (std::size_t i = 0; i < node.Components().size(); ++i) {
    Component* c = node.Components()[i].get();
    if (!c->IsActiveAndEnabled()) continue;
    if (auto* h = ComponentCast<IPointerHandler>(c)) fn(*h);
  }
}

}  // namespace sky

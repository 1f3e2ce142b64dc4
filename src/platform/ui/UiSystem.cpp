/*
 * Turns the engine's queued pointer events and scripted clicks into handler calls on nodes. The
 * routing stage hit-tests canvases from the highest sort order down, then climbs from the node hit
 * to one with an active handler. Between events a record per pointer id keeps the pressed node and
 * the hovered chain, held through Refs because handlers may destroy nodes. A press can pass to a
 * drag surface once it moves beyond the tap slop. When the engine is in the background, the Events
 * stage ends open presses without a click.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace sky {
namespace {

// Disabled handlers do not count, so a press climbs past them to an ancestor.
bool HasHandler(const Node& node) {
  for (const auto& c : node.Components())
    if (c->IsActiveAndEnabled() && ComponentCast<const IPointerHandler>(c.get())) return true;
  return false;
}

bool IsSurface(const Node& node) {
  for (const auto& c : node.Components())
    if (c->IsActiveAndEnabled())
      if (const auto* h = ComponentCast<const IPointerHandler>(c.get()); h && h->IsDragSurface()) return true;
  return false;
}

const Canvas* CanvasAbove(const Node* node) {
  for (const Node* n = node; n; n = n->Parent())
    if (const Canvas* c = n->GetComponent<Canvas>()) return c;
  return nullptr;
}

bool Contains(const std::vector<Ref<Node>>& list, const Node* n) {
  return std::any_of(list.begin(), list.end(), [n](const Ref<Node>& r) { return r.Get() == n; });
}

}  // namespace

// The canvas node itself is tested before the climb stops, so a handler on it still receives
// presses; nodes above it do not. A null node gives null.
Node* FindHandlerNode(Node* node) {
  for (Node* n = node; n; n = n->Parent()) {
    if (HasHandler(*n)) return n;
    if (n->GetComponent<Canvas>()) break;
  }
  return nullptr;
}

// Caches a node's canvas, rect and pointer-catching components, so that hit tests need not scan
// its components each time. Entries are keyed by address, so a different scene or a change in
// either version number drops them all.
const UiSystem::Parts& UiSystem::PartsOf(const Node& node) {
  const Scene& scene = node.GetScene();
  if (&scene != _partsScene || scene.StructureVersion() != _partsStructure ||
      scene.ComponentsVersion() != _partsComponents) {
    _parts.clear();
    _partsScene = &scene;
    _partsStructure = scene.StructureVersion();
    _partsComponents = scene.ComponentsVersion();
  }
  auto [it, added] = _parts.try_emplace(&node);
  Parts& parts = it->second;
  // One destroyed this frame (still in memory) gives way to the next live one.
  if (parts.canvas && !parts.canvas->IsAlive()) parts.canvas = node.GetComponent<Canvas>();
  if (parts.rect && !parts.rect->IsAlive()) parts.rect = node.GetComponent<RectTransform>();
  if (!added) return parts;
  parts.canvas = node.GetComponent<Canvas>();
  parts.rect = node.GetComponent<RectTransform>();
  // Disabled components are stored too: whether one is active is asked at each query, not cached.
  for (const auto& c : node.Components()) {
    const auto* image = ComponentCast<const Image>(c.get());
    const bool handler = ComponentCast<const IPointerHandler>(c.get()) != nullptr;
    if (image || handler) parts.catchers.push_back({c.get(), image, handler});
  }
  return parts;
}

// The same as asking each active component of the node whether it is an image that is a
// raycast target or a pointer handler; the others could never say yes.
bool UiSystem::CatchesPointer(const Node& node) {
  for (const Catcher& c : PartsOf(node).catchers) {
    if (!c.component->IsActiveAndEnabled()) continue;
    if (c.image && c.image->RaycastTarget()) return true;
    if (c.handler) return true;
  }
  return false;
}

// Both hooks capture this object, so it must outlive the engine's use of them.
UiSystem::UiSystem(Engine& engine) : _engine(engine) {
  engine.AddHook(FrameStage::Events, [this] {
    if (_engine.InBackground()) LiftAll();
  });
  engine.AddHook(FrameStage::UiRouting, [this] { Route(); });
}

void UiSystem::LiftAll() {
  for (Pointer& p : _pointers) {
    if (!p.pressed) continue;
    PointerEventData data;
    data.position = p.last;
    data.pressPosition = p.pressPosition;
    data.pointerId = p.id;
    // Cleared before the handlers run, so a later Up event for this pointer sends neither a second
    // up nor a click.
    p.pressed = false;
    // A lift, not a release over the element: nothing is clicked.
    if (Node* target = p.press.Get()) ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(data); });
    p.press.Reset();
    UpdateHover(p, nullptr, data);
  }
}

void UiSystem::Add(Canvas& canvas) { _canvases.emplace_back(canvas); }

// Rebuilds and returns a shared buffer of the active canvases, lowest sort order first, so the
// next call overwrites the result. Canvases waking as A, B, C with orders 0, 5, 0 come out as A,
// C, B.
const std::vector<Canvas*>& UiSystem::Canvases() {
  std::erase_if(_canvases, [](const Ref<Canvas>& c) { return !c; });
  _sorted.clear();
  // Each after those of its sort order already placed, so equal orders keep their wake order;
  // inserting into the kept buffer allocates nothing, unlike a stable sort's scratch buffer.
  const auto below = [](int order, const Canvas* c) { return order < c->SortOrder(); };
  for (const Ref<Canvas>& c : _canvases)
    if (c->IsActiveAndEnabled())
      _sorted.insert(std::upper_bound(_sorted.begin(), _sorted.end(), c->SortOrder(), below), c.Get());
  return _sorted;
}

// Within a canvas the last match in Walk's order wins; between canvases, the highest in the sorted
// list.
Node* UiSystem::HitTest(const Vec2& screenPoint) {
  const std::vector<Canvas*>& canvases = Canvases();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    Canvas& canvas = **it;
    // Rects are in canvas units: at a scale factor of 2, pixel 600 is unit 300.
    const Vec2 p = screenPoint / canvas.ScaleFactor(_engine.screenSize);
    Node* top = nullptr;
    Walk(canvas, [&](Node& node, const UiRect& rect) {
      if (rect.Contains(p) && CatchesPointer(node)) top = &node;
    });
    if (top) return top;
    if (canvas.Modal()) return nullptr;  // nothing below a modal overlay catches the pointer
  }
  return nullptr;
}

// Climbs to the nearest canvas, then applies the layouts from the top down, since each needs its
// parent's finished rect. A node without a RectTransform keeps the parent's rect. Without a canvas
// it returns false and leaves `rect` untouched.
bool UiSystem::RectOf(const Node& node, UiRect& rect) const {
  std::vector<const Node*> path;
  const Canvas* canvas = nullptr;
  for (const Node* n = &node; n; n = n->Parent()) {
    if ((canvas = n->GetComponent<Canvas>())) break;
    path.push_back(n);
  }
  if (!canvas) return false;
  rect = canvas->Rect(_engine.screenSize);
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if (const RectTransform* rt = (*it)->GetComponent<RectTransform>()) rect = rt->Layout(rect);
  return true;
}

// Looks for something above the centre of the node's rect, on canvases sorted after its own;
// elements of its own canvas are not considered. Null means either uncovered or not on an active
// canvas, and in the latter case `screenPoint` is not written.
Node* UiSystem::CoveringElement(const Node& node, Vec2* screenPoint) {
  const Canvas* own = nullptr;
  for (const Node* n = &node; n && !own; n = n->Parent()) own = n->GetComponent<Canvas>();
  UiRect rect;
  if (!own || !own->IsActiveAndEnabled() || !RectOf(node, rect)) return nullptr;
  const Vec2 point = rect.Center() * own->ScaleFactor(_engine.screenSize);
  if (screenPoint) *screenPoint = point;
  const std::vector<Canvas*>& canvases = Canvases();
  for (auto it = canvases.rbegin(); it != canvases.rend() && *it != own; ++it) {
    Canvas& canvas = **it;
    const Vec2 p = point / canvas.ScaleFactor(_engine.screenSize);
    Node* top = nullptr;
    Walk(canvas, [&](Node& n, const UiRect& r) {
      if (r.Contains(p) && CatchesPointer(n)) top = &n;
    });
    if (top) return top;
    if (canvas.Modal()) return &canvas.GetNode();  // a modal overlay covers the whole screen
  }
  return nullptr;
}

void UiSystem::Tap(Node& hit, const Vec2& screenPoint) {
  Node* target = FindHandlerNode(&hit);
  if (!target) return;  // a blocking panel swallows the tap
  PointerEventData data;
  data.position = data.pressPosition = screenPoint;
  // A handler may destroy the target, so the Ref is asked again before the up and before the
  // click.
  const Ref<Node> alive(target);
  ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerDown(data); });
  if (alive) ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(data); });
  if (alive) ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerClick(data); });
}

// Finds the drag surface on the highest canvas that has one. The modal test comes after the
// search, so a modal canvas can offer its own surface but hides those below it. `canvasOut` is
// written only on success.
Node* UiSystem::FindSurface(const Canvas** canvasOut) {
  const std::vector<Canvas*>& canvases = Canvases();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    Canvas& canvas = **it;
    Node* found = nullptr;
    Walk(canvas, [&](Node& node, const UiRect&) {
      // The cached list rules out nodes without handlers before IsSurface scans their components.
      if (!PartsOf(node).catchers.empty() && IsSurface(node)) found = &node;
    });
    if (found) {
      if (canvasOut) *canvasOut = &canvas;
      return found;
    }
    if (canvas.Modal()) return nullptr;
  }
  return nullptr;
}

bool UiSystem::HeldByOther(const Node& node, int id) const {
  return std::any_of(_pointers.begin(), _pointers.end(),
                     [&](const Pointer& q) { return q.id != id && q.pressed && q.press.Get() == &node; });
}

// On a 1080x1920 screen this is 0.015 * 1080 = 16.2 pixels; on a short side of 200 the product is
// 3, so the minimum of 4 applies.
float UiSystem::TapSlop() const {
  return std::max(4.0f, 0.015f * std::min(_engine.screenSize.x, _engine.screenSize.y));
}

UiSystem::Pointer& UiSystem::PointerFor(int id) {
  for (Pointer& p : _pointers)
    if (p.id == id) return p;
  _pointers.push_back({});
  _pointers.back().id = id;
  return _pointers.back();
}

// Compares the chain from the hit node up to its canvas with the previous one. Moving from a
// button to a label in the same panel sends exit to the button and enter to the label; the panel,
// in both chains, gets nothing. A null hit exits the whole old chain.
void UiSystem::UpdateHover(Pointer& p, Node* hit, const PointerEventData& data) {
  _chain.clear();
  for (Node* n = hit; n; n = n->Parent()) {
    _chain.emplace_back(n);
    if (n->GetComponent<Canvas>()) break;
  }
  // Exits first, innermost first; then enters, outermost first.
  for (const Ref<Node>& old : p.hovered)
    if (Node* n = old.Get(); n && !Contains(_chain, n))
      ForEachHandler(*n, [&](IPointerHandler& h) { h.OnPointerExit(data); });
  for (auto it = _chain.rbegin(); it != _chain.rend(); ++it)
    if (Node* n = it->Get(); n && !Contains(p.hovered, n))
      ForEachHandler(*n, [&](IPointerHandler& h) { h.OnPointerEnter(data); });
  // Swapping keeps the old chain's buffer for the next call.
  p.hovered.swap(_chain);
}

void UiSystem::Route() {
  // Handlers may queue more input or load scenes; route what was there when the stage began.
  const std::size_t count = _engine.input.pointers.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Copied, because a handler that queues input may move the stored events.
    const PointerEvent ev = _engine.input.pointers[i];
    Pointer& p = PointerFor(ev.pointerId);
    PointerEventData data;
    data.position = ev.position;
    data.pointerId = ev.pointerId;
    Node* hit = HitTest(ev.position);
    switch (ev.phase) {
      case PointerPhase::Down: {
        data.pressPosition = p.pressPosition = ev.position;
        p.pressed = true;
        p.last = ev.position;
        UpdateHover(p, hit, data);
        Node* target = FindHandlerNode(hit);
        const Canvas* surfaceCanvas = nullptr;
        Node* surface = FindSurface(&surfaceCanvas);
        if (surface && HeldByOther(*surface, ev.pointerId)) surface = nullptr;
        if (!hit) target = surface;  // nothing else there
        // Covers a press that hit the surface directly while another pointer holds it.
        if (target && IsSurface(*target) && HeldByOther(*target, ev.pointerId)) target = nullptr;
        // A button, or anything on another canvas than the surface's (a banner); not a panel of
        // the surface's own canvas, which swallows the press.
        p.mayHandOver = surface && target != surface && (target || (hit && CanvasAbove(hit) != surfaceCanvas));
        // The target may be null, as on a banner without a handler; the press stays open and can
        // still be handed to the surface.
        p.press = Ref<Node>(target);
        if (target) ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerDown(data); });
        break;
      }
      case PointerPhase::Drag: {
        data.delta = ev.position - p.last;
        data.pressPosition = p.pressPosition;
        p.last = ev.position;
        if (p.pressed && p.mayHandOver && glm::length(ev.position - p.pressPosition) > TapSlop()) {
          // Cleared even if the surface turns out to be held, so a press gets one chance to hand
          // over.
          p.mayHandOver = false;
          // Searched again, since the scene may have changed after the press began.
          Node* surface = FindSurface();
          if (surface && !HeldByOther(*surface, ev.pointerId)) {
            if (Node* old = p.press.Get()) ForEachHandler(*old, [&](IPointerHandler& h) { h.OnPointerUp(data); });
            p.press = Ref<Node>(surface);
            // With a slop of 16.2, a press at x = 100 dragged to 110 and then 120 hands over at
            // 120: the surface gets down at 100 with no delta, then the drag below at 120 with
            // delta 10.
            PointerEventData down = data;
            down.position = p.pressPosition;
            down.delta = Vec2(0);
            // The old element's up handler may have destroyed the surface.
            if (surface->IsAlive()) ForEachHandler(*surface, [&](IPointerHandler& h) { h.OnPointerDown(down); });
          }
        }
        UpdateHover(p, p.pressed ? hit : nullptr, data);
        // Read after the hover update, whose handlers may have destroyed the target.
        if (Node* target = p.press.Get(); target && p.pressed)
          ForEachHandler(*target, [&](IPointerHandler& h) { h.OnDrag(data); });
        break;
      }
      case PointerPhase::Up: {
        data.delta = ev.position - p.last;
        data.pressPosition = p.pressPosition;
        p.last = ev.position;
        Node* target = p.press.Get();
        if (target && p.pressed) {
          ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(data); });
          // The handler nodes are compared, not the nodes hit, so pressing a button's label and
          // releasing on its background still clicks.
          if (target->IsAlive() && FindHandlerNode(hit) == target && ev.pointerId != kKeyboardPointerId)
            ForEachHandler(*target, [&](IPointerHandler& h) { h.OnPointerClick(data); });
        }
        p.pressed = false;
        p.press.Reset();
        UpdateHover(p, nullptr, data);  // a lifted finger hovers nothing
        break;
      }
    }
  }
  // Scripted clicks run after the pointer events; those queued by a click's handlers are left out
  // of this pass.
  const std::size_t clicks = _engine.input.clicks.size();
  for (std::size_t i = 0; i < clicks; ++i) ClickScripted(_engine.input.clicks[i]);
}

void UiSystem::ClickScripted(const std::string& path) {
  Node* node = _engine.scene.Find(path);
  if (!node) {
    Log::Warning("click: no node at \"" + path + "\"");
    return;
  }
  Button* button = node->GetComponent<Button>();
  if (!button) {
    Log::Warning("click: node \"" + path + "\" has no Button");
    return;
  }
  // A finger aimed at a covered button touches the overlay above it; so does a scripted click.
  Vec2 at{0};
  if (Node* cover = CoveringElement(*node, &at)) {
    Log::Warning("click: button \"" + path + "\" is covered by \"" + cover->Path() + "\"");
    // If neither the cover nor its ancestors up to the canvas have a handler, the tap does
    // nothing.
    Tap(*cover, at);
    return;
  }
  if (!button->Click()) Log::Warning("click: button \"" + path + "\" is hidden, disabled or not interactable");
}

}  // namespace sky

/*
 * Builds node trees in a scene, either from a compiled Prototype (Spawn, Instantiate) or from a
 * live tree (Clone). Both create the nodes and components first and fill in the fields afterwards,
 * because a field may refer to something created later. Assign writes prototype values and finds
 * reference targets by index in Built; CopyValue copies member to member and redirects references
 * through the maps in CloneJob. Spawn and Clone make their checks before building, and on failure
 * log the reason and return nullptr.
 */
#include "platform/data/Spawn.h"

#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/data/TemplateLibrary.h"
#include "platform/scene/ComponentRegistry.h"

namespace sky {
namespace {

// Mirrors the prototype's indices: components[i][k] is made from proto.nodes[i].components[k], so
// a ProtoValue's node and component numbers index straight into these.
struct Built {
  std::vector<Node*> nodes;
  std::vector<std::vector<Component*>> components;
};

// `member` points at the member itself and `type` must describe it, since the casts rely on
// type.kind alone. Lists and records recurse until a plain value is reached.
void Assign(const FieldType& type, void* member, const ProtoValue& v, const Built& built) {
  switch (type.kind) {
    case FieldKind::Bool:
      *static_cast<bool*>(member) = v.b;
      break;
    case FieldKind::Int:
      *static_cast<int*>(member) = v.i;
      break;
    case FieldKind::Float:
      *static_cast<float*>(member) = v.f;
      break;
    case FieldKind::String:
      *static_cast<std::string*>(member) = v.s;
      break;
    case FieldKind::Vec3:
      *static_cast<Vec3*>(member) = v.v;
      break;
    case FieldKind::Color:
      *static_cast<Color*>(member) = v.c;
      break;
    case FieldKind::Enum:
      // The setter knows the real enum type, so it writes the right number of bytes even if the
      // enum is not int-sized.
      type.setEnum(member, v.i);
      break;
    case FieldKind::TemplateRef:
      static_cast<TemplateRef*>(member)->name = v.s;
      break;
    case FieldKind::NodeRef:
      *static_cast<Ref<Node>*>(member) = v.node >= 0 ? Ref<Node>(built.nodes[v.node]) : Ref<Node>();
      break;
    case FieldKind::ComponentRef:
      // Node 2 with component 0 gives built.components[2][0]; node -1 clears the reference.
      type.setComponent(member, v.node >= 0 ? built.components[v.node][v.component] : nullptr);
      break;
    case FieldKind::List:
      // Fresh elements: a record element lists only what differs from its defaults.
      type.resize(member, 0);
      type.resize(member, v.items.size());
      for (std::size_t k = 0; k < v.items.size(); ++k) Assign(*type.element, type.at(member, k), v.items[k], built);
      break;
    case FieldKind::Record:
      // Only fields present in the data are written; the others keep what construction gave them.
      for (const ProtoField& f : v.fields) Assign(*f.field->type, f.field->member(member), f.value, built);
      break;
  }
}

using NodeMap = std::unordered_map<const Node*, Node*>;
using ComponentMap = std::unordered_map<const Component*, Component*>;

// References into the copied tree are redirected to the copy, and others keep their target. If a
// child refers to the original root, its copy refers to the new root, while a reference to a node
// elsewhere in the scene still points there. The maps must be complete before this runs, or an
// inside reference would stay aimed at the original.
void CopyValue(const FieldType& type, void* dst, const void* src, const NodeMap& nodes, const ComponentMap& comps) {
  switch (type.kind) {
    case FieldKind::Bool:
      *static_cast<bool*>(dst) = *static_cast<const bool*>(src);
      break;
    case FieldKind::Int:
      *static_cast<int*>(dst) = *static_cast<const int*>(src);
      break;
    case FieldKind::Float:
      *static_cast<float*>(dst) = *static_cast<const float*>(src);
      break;
    case FieldKind::String:
      *static_cast<std::string*>(dst) = *static_cast<const std::string*>(src);
      break;
    case FieldKind::Vec3:
      *static_cast<Vec3*>(dst) = *static_cast<const Vec3*>(src);
      break;
    case FieldKind::Color:
      *static_cast<Color*>(dst) = *static_cast<const Color*>(src);
      break;
    case FieldKind::Enum:
      type.setEnum(dst, type.getEnum(src));
      break;
    case FieldKind::TemplateRef:
      static_cast<TemplateRef*>(dst)->name = static_cast<const TemplateRef*>(src)->name;
      break;
    case FieldKind::NodeRef: {
      const Ref<Node>& ref = *static_cast<const Ref<Node>*>(src);
      const auto it = ref ? nodes.find(ref.Get()) : nodes.end();
      *static_cast<Ref<Node>*>(dst) = it != nodes.end() ? Ref<Node>(it->second) : ref;
      break;
    }
    case FieldKind::ComponentRef: {
      // A destroyed target comes back as nullptr, so the copy gets an empty reference.
      Component* target = type.getComponent(src);
      const auto it = target ? comps.find(target) : comps.end();
      type.setComponent(dst, it != comps.end() ? it->second : target);
      break;
    }
    case FieldKind::List: {
      void* from = const_cast<void*>(src);  // `at` is not const; nothing is written through it
      const std::size_t n = type.size(src);
      // Emptying first makes every element new, so members that a record does not describe start
      // from their defaults.
      type.resize(dst, 0);
      type.resize(dst, n);
      for (std::size_t k = 0; k < n; ++k) CopyValue(*type.element, type.at(dst, k), type.at(from, k), nodes, comps);
      break;
    }
    case FieldKind::Record: {
      void* from = const_cast<void*>(src);  // `member` is not const; nothing is written through it
      for (const FieldInfo& f : type.record->fields) CopyValue(*f.type, f.member(dst), f.member(from), nodes, comps);
      break;
    }
  }
}

// Every component of the subtree must be copyable before anything is built.
bool CheckCopyable(const Node& n, std::string& why) {
  // Skips destroyed components and children just as CopyTree does; the two must agree, because
  // CopyTree uses the type info without testing it.
  for (const auto& c : n.Components()) {
    if (!c->IsAlive()) continue;
    const Component& component = *c;
    // typeid on a reference to a polymorphic object gives its dynamic type, so the lookup finds
    // the concrete component and not its base.
    const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(component)));
    if (!info || !info->create || !info->self) {
      why = "node \"" + n.Path() + "\" has a component of a type that is not registered (" + typeid(component).name() +
            ")";
      return false;
    }
  }
  for (const auto& child : n.Children())
    if (child->IsAlive() && !CheckCopyable(*child, why)) return false;
  return true;
}

// The maps serve to redirect references; `pairs` keeps the components in creation order for the
// pass that copies the fields.
struct CloneJob {
  NodeMap nodes;
  ComponentMap comps;
  std::vector<std::pair<const Component*, Component*>> pairs;
};

// Copies a node, its live components and then its live children, depth first, recording each
// original with its copy in `job`. Component fields are left alone here, since the maps are
// complete only when the outermost call returns.
Node& CopyTree(Scene& scene, const Node& from, Node* parent, CloneJob& job) {
  Node& n = scene.CreateNode(from.Name(), parent);
  n.SetLocalPosition(from.LocalPosition());
  n.SetLocalRotation(from.LocalRotation());
  n.SetLocalScale(from.LocalScale());
  n.InitLayer(from.Layer());
  if (!from.ActiveSelf()) n.SetActive(false);
  job.nodes[&from] = &n;
  for (const auto& c : from.Components()) {
    if (!c->IsAlive()) continue;
    const Component& original = *c;
    const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(original)));
    std::unique_ptr<Component> made = info->create();
    // Set before AddComponent, so the component already has its enabled state when it joins the
    // node.
    made->SetEnabled(c->Enabled());
    Component& copy = n.AddComponent(std::move(made));
    job.comps[c.get()] = &copy;
    job.pairs.emplace_back(c.get(), &copy);
  }
  for (const auto& child : from.Children())
    if (child->IsAlive()) CopyTree(scene, *child, &n, job);
  return n;
}

// A destroyed parent would take the copy down with it at the end of the frame, past the steps
// that must learn of its destruction; false, with `why` set, when `parent` cannot take a copy.
bool CanHold(const Node* parent, std::string& why) {
  if (!parent || parent->IsAlive()) return true;
  why = "under a destroyed node \"" + parent->Name() + "\"";
  return false;
}

// A null pointer leaves that part of the placement as it is.
void Place(Node& root, const Vec3* pos, const Quat* rot) {
  if (pos) root.SetPosition(*pos);
  if (rot) root.SetRotation(*rot);
}

// Shared by both Spawn overloads; null `pos` or `rot` keeps the template's own value.
Node* SpawnAt(Engine& engine, const TemplateRef& ref, const Vec3* pos, const Quat* rot, Node* parent) {
  if (ref.Empty()) {
    Log::Error("Spawn: the template reference is empty");
    return nullptr;
  }
  std::vector<DataError> errors;
  const Prototype* proto = engine.Get<TemplateLibrary>().Template(ref.name, &errors);
  if (!proto) {
    for (const DataError& e : errors) Log::Error(e.Format());
    Log::Error("Spawn: cannot spawn template \"" + ref.name + "\"");
    return nullptr;
  }
  if (std::string why; !CanHold(parent, why)) {
    Log::Error("Spawn: cannot spawn template \"" + ref.name + "\" " + why);
    return nullptr;
  }
  // Wider than the scope inside Instantiate: it is still open while Place runs, so the root is in
  // position before it closes.
  Scene::BuildScope scope(engine.scene);
  // Taking front() relies on a template having exactly one root.
  Node* root = Instantiate(engine.scene, *proto, parent).front();
  Place(*root, pos, rot);
  return root;
}

Node* CloneAt(const Node& original, const Vec3* pos, const Quat* rot, Node* parent) {
  if (!original.IsAlive()) {
    Log::Error("Clone: \"" + original.Name() + "\" is destroyed");
    return nullptr;
  }
  std::string why;
  // The copy would walk into itself while it is built.
  if (parent && (parent == &original || parent->IsDescendantOf(original)))
    why = "under itself or its descendant \"" + parent->Path() + "\"";
  // CanHold runs only if no reason was found yet, so it cannot overwrite the first one.
  if (!why.empty() || !CanHold(parent, why)) {
    Log::Error("Clone: cannot copy \"" + original.Path() + "\" " + why);
    return nullptr;
  }
  if (!CheckCopyable(original, why)) {
    Log::Error("Clone: cannot copy \"" + original.Path() + "\": " + why);
    return nullptr;
  }
  Scene& scene = original.GetScene();
  // CopyTree gives the root the original's local values, which mean something else without the old
  // parent. With a local position of (1,0,0) under an unrotated, unscaled parent at (5,0,0), the
  // original stands at (6,0,0); a parentless copy would land at (1,0,0) unless it is placed at the
  // saved position.
  const Vec3 worldPos = original.Position();
  const Quat worldRot = original.Rotation();
  Scene::BuildScope scope(scene);
  CloneJob job;
  Node& root = CopyTree(scene, original, parent, job);
  // Runs after the whole tree is copied, so a reference to any copied node or component finds its
  // entry in the maps.
  for (const auto& [from, to] : job.pairs) {
    const TypeInfo* info = ComponentRegistry::Global().Find(std::type_index(typeid(*from)));
    void* dst = info->self(*to);
    void* src = info->self(const_cast<Component&>(*from));  // read only
    for (const FieldInfo& f : info->fields) CopyValue(*f.type, f.member(dst), f.member(src), job.nodes, job.comps);
  }
  // Applies only when the caller gave neither a parent nor a placement; under a given parent the
  // copy keeps its local values relative to that parent.
  if (!parent && !pos && !rot) Place(root, &worldPos, &worldRot);
  Place(root, pos, rot);
  return &root;
}

}  // namespace

// Makes three passes: nodes, components, fields. `parent` is used just for nodes whose own parent
// index is negative, and the result follows the order of proto.roots.
std::vector<Node*> Instantiate(Scene& scene, const Prototype& proto, Node* parent) {
  Scene::BuildScope scope(scene);
  Built built;
  built.nodes.resize(proto.nodes.size());
  built.components.resize(proto.nodes.size());
  for (std::size_t i = 0; i < proto.nodes.size(); ++i) {
    const ProtoNode& p = proto.nodes[i];
    // Parents come before their children in the prototype, so built.nodes[p.parent] is already
    // filled in.
    Node& n = scene.CreateNode(p.name, p.parent >= 0 ? built.nodes[p.parent] : parent);
    n.SetLocalPosition(p.position);
    n.SetLocalRotation(p.rotation);
    n.SetLocalScale(p.scale);
    n.InitLayer(p.layer);
    if (!p.active) n.SetActive(false);
    built.nodes[i] = &n;
  }
  for (std::size_t i = 0; i < proto.nodes.size(); ++i) {
    for (const ProtoComponent& pc : proto.nodes[i].components) {
      std::unique_ptr<Component> made = pc.type->create();
      made->SetEnabled(pc.enabled);
      // Appended in prototype order, which keeps index k valid for ComponentRef values and for the
      // field pass.
      built.components[i].push_back(&built.nodes[i]->AddComponent(std::move(made)));
    }
  }
  // Fields last, so references can reach any node or component of the copy.
  for (std::size_t i = 0; i < proto.nodes.size(); ++i) {
    const auto& comps = proto.nodes[i].components;
    for (std::size_t k = 0; k < comps.size(); ++k) {
      // FieldInfo::member expects a pointer to the exact owner type, which `self` supplies from
      // the Component base.
      void* self = comps[k].type->self(*built.components[i][k]);
      for (const ProtoField& f : comps[k].fields) Assign(*f.field->type, f.field->member(self), f.value, built);
    }
  }
  std::vector<Node*> roots;
  for (int r : proto.roots) roots.push_back(built.nodes[r]);
  return roots;
}

Node* Spawn(Engine& engine, const TemplateRef& ref, Node* parent) {
  return SpawnAt(engine, ref, nullptr, nullptr, parent);
}

Node* Spawn(Engine& engine, const TemplateRef& ref, const Vec3& pos, const Quat& rot, Node* parent) {
  return SpawnAt(engine, ref, &pos, &rot, parent);
}

Node* Clone(const Node& original, Node* parent) { return CloneAt(original, nullptr, nullptr, parent); }

Node* Clone(const Node& original, const Vec3& pos, const Quat& rot, Node* parent) {
  return CloneAt(original, &pos, &rot, parent);
}

}  // namespace sky

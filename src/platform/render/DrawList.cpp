/*
 * Turns the node tree and the canvases into the flat lists one frame is drawn from. The view comes
 * first, because its step fraction, eye and matrices steer the walk. The walk goes depth first,
 * sorts meshes into slots and hands casters and receivers to the contact shadows. Their quads are
 * built only once the walk has ended, since a caster may be visited before the surface under it.
 * Glyphs and figure parts pass through scratch buffers that every visit overwrites, so nothing may
 * hold on to them.
 */
#include "platform/render/DrawList.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/anim/Animator.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraBrain.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace sky {

// The screen needs a height above zero, as the aspect divides by it. Without a camera, the eye and
// rotation that FrameView starts with stand.
FrameView ViewOf(const Camera* camera, Vec2 screen, float alpha) {
  FrameView view;
  view.screen = screen;
  view.alpha = alpha;
  const float aspect = screen.x / screen.y;
  view.proj = glm::perspective(glm::radians(60.0f), aspect, 0.3f, 500.0f);
  if (camera) {
    camera->GetNode().InterpolatedWorldPose(alpha, view.eye, view.rotation);
    // A camera that follows a shot follows the shot's targets as drawn, not as last stepped.
    const CameraBrain* brain = alpha < 1 ? camera->GetNode().GetComponent<CameraBrain>() : nullptr;
    // During a blend the node's own pose stays, because the live shot's state alone would leave
    // the blend out.
    if (const VirtualCamera* shot = brain ? brain->LiveCamera() : nullptr; shot && !brain->IsBlending()) {
      const CameraState drawn = shot->State(alpha);
      view.eye = drawn.position;
      view.rotation = drawn.rotation;
    }
    view.proj = camera->ProjectionMatrix(aspect);
  }
  view.viewProj = view.proj * Camera::ViewMatrix(view.eye, view.rotation);
  return view;
}

void DrawList::Gather(Scene& scene, const FrameView& view, const RenderSettings& look, UiSystem* system,
                      RenderStats& stats) {
  // At zero strength no caster or receiver is collected, yet Build still runs and so empties the
  // quads of the frame before.
  GatherScene(scene, view, look.ShadowStrength() > 0, stats);
  _contactShadows.Build(look, view.eye, shadows);
  GatherUi(system, view.screen, stats);
}

struct DrawList::SceneWalk {
  DrawList& list;
  RenderStats& stats;
  const Font* font;
  Vec3 right, up;  // the camera's, for particles facing it
  float alpha;
  bool shadows;
  // A reference into the FrameView, which must outlive the walk.
  const Mat4& viewProj;
  float focalPixels;

  void Mesh(Primitive p, const Mat4& world, const Color& color) {
    list.meshes[MeshSlot(p, DetailOnScreen(p, world, viewProj, focalPixels))].push_back({world, color});
  }
  void Visit(const Node& node, const Mat4& parent) {
    // Each node builds on its parent's interpolated matrix, so a whole branch is drawn at the same
    // moment between steps.
    const Mat4 world = parent * node.InterpolatedLocalMatrix(alpha);
    for (const auto& c : node.Components()) {
      if (!c->Enabled() || !c->IsAlive()) continue;
      Component* comp = c.get();
      // Leaves the node altogether, so its children stay out of the scene lists too.
      if (dynamic_cast<Canvas*>(comp)) return;  // drawn with the UI
      if (auto* mesh = dynamic_cast<MeshRenderer*>(comp)) {
        Mesh(mesh->GetPrimitive(), world, mesh->GetColor());
        if (shadows && mesh->GetPrimitive() == Primitive::Box)
          list._contactShadows.AddReceiver(world, mesh->ShadowReach());
        if (shadows && mesh->CastsShadow()) list._contactShadows.AddMeshCaster(world, mesh->GetPrimitive());
      } else if (auto* rig = dynamic_cast<RigRenderer*>(comp)) {
        Figure(node, world, *rig);
      } else if (auto* text = dynamic_cast<TextMesh*>(comp)) {
        if (!font || text->Text().empty()) continue;
        list._glyphs.clear();
        font->Layout(text->Text(), text->Alignment(), list._glyphs);
        stats.glyphs += static_cast<int>(list._glyphs.size());
        // The scale stands right of the world matrix, so glyphs are sized in the node's own space
        // before the node turns and places them.
        AddGlyphs(list.world, list._glyphs, world * glm::scale(Mat4(1), Vec3(text->CharacterSize())), text->GetColor());
      } else if (auto* fx = dynamic_cast<ParticleSystem*>(comp)) {
        Particles(*fx);
      }
    }
    for (const auto& child : node.Children())
      if (child->ActiveSelf() && child->IsAlive()) Visit(*child, world);
  }
  void Figure(const Node& node, const Mat4& world, const RigRenderer& rig) {
    rig.Parts(list._parts);
    // The bones are posed at the last step; the figure moves with its node's drawn pose.
    const Animator* animator = rig.GetAnimator();
    const Node& body = animator ? animator->GetNode() : node;
    const bool shifted = alpha < 1;
    // Undoes the body's stepped pose, then applies its drawn one. A body stepped to x = 10 but
    // drawn at 9.5, unturned, moves every part by -0.5. When the body is this very node, the walk
    // already has its drawn matrix.
    const Mat4 shift = !shifted         ? Mat4(1)
                       : &body == &node ? world * glm::inverse(node.LocalToWorld())
                                        : body.InterpolatedLocalToWorld(alpha) * glm::inverse(body.LocalToWorld());
    for (auto& part : list._parts) {
      if (shifted) part.world = shift * part.world;
      Mesh(part.primitive, part.world, part.color);
    }
    // Comes after the loop, which moved the parts in place, so the shadow lies under the figure as
    // drawn.
    if (shadows) list._contactShadows.AddFigureCaster(list._parts);
  }
  void Particles(const ParticleSystem& fx) {
    for (const Particle& p : fx.Particles()) {
      // The corner radius equals the half size, which makes the quad a disc: size 0.2 gives
      // offsets of 0.1 and a radius of 0.1.
      const float h = p.size * 0.5f;
      const Vec3 r = right * h, u = up * h;
      AddQuad(list.world, {p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u}, {}, p.color,
              {Vec2(-h, -h), Vec2(h, -h), Vec2(h, h), Vec2(-h, h)}, Vec4(h, h, h, 1));
      ++stats.particles;
    }
  }
};

// Meshes and figures by mesh slot, shadow casters and receivers, world text and particles.
void DrawList::GatherScene(Scene& scene, const FrameView& view, bool withShadows, RenderStats& stats) {
  for (auto& m : meshes) m.clear();
  world.clear();
  _contactShadows.Clear();
  // Pixels per unit at unit distance, for picking each round mesh's detail by its size on screen.
  const float focalPixels = view.proj[1][1] * 0.5f * view.screen.y;
  // For the default 60 degree view on 1080 pixels of height, focalPixels is 1.732 * 540, about
  // 935.
  SceneWalk walk{*this,
                 stats,
                 Font::Default(),
                 view.rotation * Vec3(1, 0, 0),
                 view.rotation * Vec3(0, 1, 0),
                 view.alpha,
                 withShadows,
                 view.viewProj,
                 focalPixels};
  for (const auto& root : scene.Roots())
    if (root->ActiveSelf() && root->IsAlive()) walk.Visit(*root, Mat4(1));
}

// The canvases, bottom of the stack first, in pixels.
void DrawList::GatherUi(UiSystem* system, Vec2 screen, RenderStats& stats) {
  // Emptied before the null check, so a frame without a UI system keeps no old boxes.
  ui.clear();
  if (!system) return;
  const Font* font = Font::Default();
  for (Canvas* canvas : system->Canvases()) {
    const float scale = canvas->ScaleFactor(screen);
    system->Walk(*canvas, [&](Node& node, const UiRect& rect) {
      const UiRect px = rect.Scaled(scale);
      for (const auto& c : node.Components()) {
        if (!c->IsActiveAndEnabled()) continue;
        if (const auto* image = dynamic_cast<const Image*>(c.get()))
          UiImage(node, *image, px, scale, stats);
        else if (const auto* text = dynamic_cast<const Text*>(c.get()))
          UiText(font, *text, px, scale, stats);
      }
    });
  }
}

// A button on the same node dims the image but leaves its alpha; not being interactable wins over
// being pressed. Fully transparent images are neither added nor counted.
void DrawList::UiImage(const Node& node, const Image& image, const UiRect& px, float scale, RenderStats& stats) {
  Color color = image.GetColor();
  if (const Button* b = node.GetComponent<Button>()) {
    const float k = !b->Interactable() ? 0.7f : b->IsPressed() ? 0.85f : 1.0f;
    color = {color.r * k, color.g * k, color.b * k, color.a};
  }
  if (color.a <= 0) return;
  AddBox(ui, px, image.CornerRadius() * scale, color);
  ++stats.uiQuads;
}

void DrawList::UiText(const Font* font, const Text& text, const UiRect& px, float scale, RenderStats& stats) {
  if (!font || text.GetText().empty()) return;
  _glyphs.clear();
  font->Layout(text.GetText(), text.Alignment(), _glyphs);
  // The remainder by 3 picks left, centre or right, the quotient top, middle or bottom: 5 gives
  // right and middle. This ties the code to the order of the enum's values.
  const int a = static_cast<int>(text.Alignment());
  const Vec2 anchor(a % 3 == 0   ? px.min.x
                    : a % 3 == 1 ? px.Center().x
                                 : px.max.x,
                    a / 3 == 0   ? px.max.y
                    : a / 3 == 1 ? px.Center().y
                                 : px.min.y);
  const float size = text.FontSize() * scale;
  // Scaling happens first, so the anchor stays in pixels whatever the font size.
  AddGlyphs(ui, _glyphs, glm::scale(glm::translate(Mat4(1), Vec3(anchor, 0)), Vec3(size, size, 1)), text.GetColor());
  stats.glyphs += static_cast<int>(_glyphs.size());
}

}  // namespace sky
